#include "comportmap.h"

#include "settings/valuestore.h"

namespace protocol {

// The mapping is a string value of its own beside "SystemData", so the 220-byte record keeps its
// layout.
static const QString kValueName = QStringLiteral("ComPortMap");

ComPortMap ComPortMap::load(settings::ValueStore &store) {
    QString text;
    if (!settings::RegReadString(store, kValueName, &text))
        return ComPortMap();
    return fromText(text);
}

bool ComPortMap::save(settings::ValueStore &store) const {
    if (!store.openKey())
        return false;
    const bool ok = store.writeString(kValueName, toText());
    store.closeKey();
    return ok;
}

ComPortMap ComPortMap::loadUser() {
    const std::unique_ptr<settings::ValueStore> store = settings::CreateUserStore();
    return store ? load(*store) : ComPortMap();
}

bool ComPortMap::saveUser() const {
    const std::unique_ptr<settings::ValueStore> store = settings::CreateUserStore();
    return store && save(*store);
}

} // namespace protocol
