#pragma once

#include <QObject>
#include <QString>

namespace protocol {
class SerialDeviceLister;
class Timer;
class TimerFactory;
} // namespace protocol

namespace settings {
class ValueStore;
}

namespace ui {

class SetupPage;

/// Keeps the Setup page's device list and COM mapping current and turns the choice of a device
/// into a mapping: the device list is read when the page is shown and every kPollMs while it
/// stays visible; the mapping is read from the per-user store each time (matrixctl may change
/// it) and written there when a device is chosen.
///
/// Whether the user has chosen a serial port is kept beside the settings record as the string
/// value "SerialPortChosen" ("1"): until then the COM selection of the record is only a default,
/// and choosing serial mode opens nothing.
class SerialChooser : public QObject {
    Q_OBJECT
public:
    static constexpr char kChosenValueName[] = "SerialPortChosen";
    static constexpr int kPollMs = 2000;

    /// `timers` drives the polling (null: Qt timers).
    SerialChooser(SetupPage &page, settings::ValueStore &store,
                  protocol::SerialDeviceLister &lister, protocol::TimerFactory *timers,
                  QObject *parent = nullptr);

    /// Where the devices are listed from from now on.
    void setLister(protocol::SerialDeviceLister &lister) { m_lister = &lister; }

    /// Lists the devices and reads the mapping into the page.
    void refresh();

    /// Whether a serial port has been chosen: stored so, or the record was left in serial mode
    /// (a record of a version without this value, whose port opened at every start).
    bool portChosen(bool serialModeStored) const;
    /// Notes that the user chose a port (stored once).
    void markChosen();

    static bool loadChosen(settings::ValueStore &store);
    static bool saveChosen(settings::ValueStore &store);

signals:
    /// A device was chosen and mapped to COM port `index` (0..7): it is to be selected and
    /// opened now.
    void portMapped(int index);

private:
    void onDeviceChosen(const QString &path);
    void onShownChanged(bool shown);

    SetupPage &m_page;
    settings::ValueStore &m_store;
    protocol::SerialDeviceLister *m_lister;
    protocol::Timer *m_poll;
    bool m_chosen = false; // known to be stored as chosen
};

} // namespace ui
