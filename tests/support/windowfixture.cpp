#include "windowfixture.h"

#include "protocol/relayserver.h"
#include "session/matrixsession.h"

#include <QDir>
#include <QHostAddress>

namespace testsupport {

WindowFixture::WindowFixture() : m_previousDir(QDir::currentPath()) {
    auto memory = std::make_unique<MemoryValueStore>();
    store = memory.get();
    settings = std::make_unique<settings::Settings>(std::move(memory),
                                                    dir.filePath(QStringLiteral("vududoro")));
    QDir::setCurrent(dir.path());
}

WindowFixture::~WindowFixture() {
    form.reset();
    QDir::setCurrent(m_previousDir);
}

ui::TForm1 &WindowFixture::create(const QStringList &arguments) {
    form = std::make_unique<ui::TForm1>(*settings, comm, tcp, boxes, arguments);
    form->setUserDataFolder(dir.filePath(QStringLiteral("userdata")));
    // The relay listens on the loopback address only, on a free port.
    form->session().relay().setListenAddress(QHostAddress::LocalHost);
    form->session().relay().setPort(0);
    form->FormCreate();
    return *form;
}

} // namespace testsupport
