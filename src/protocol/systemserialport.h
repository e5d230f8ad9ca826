#pragma once

// The serial component of this system: QSerialPort where it reads reliably, the Windows
// communications API on Windows (QSerialPort there reads only after a communications event,
// which some drivers never report).
#ifdef Q_OS_WIN
#include "winserialport_win.h"
namespace protocol {
using SystemSerialPort = WinSerialPort;
}
#else
#include "qtserialport.h"
namespace protocol {
using SystemSerialPort = QtSerialPort;
}
#endif
