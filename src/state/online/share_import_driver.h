#pragma once

// Imports the share link queued in importLinkProvider into the tray, once the
// app is free for it: the settings row loaded, onboarding over, no intro
// card, no tour and no sign-in gate.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tavrin::state {

class ShareImportDriver : public QObject {
    Q_OBJECT

public:
    // Shows a notice for a time in milliseconds; the screen that has a place
    // for notices hands it in.
    using ShowNotice = std::function<void(const QString& text, int ms)>;

    static constexpr int kImportedNoticeMs = 5'000;
    static constexpr int kGoneNoticeMs = 4'000;

    ShareImportDriver(ProviderContainer& container, ShowNotice notice, QObject* parent = nullptr);
    ~ShareImportDriver() override;

    // Whether a queued id may be imported now.
    bool ready();

private:
    struct Life {
        bool alive = true;
    };

    void rebuild();
    Task<void> import(QString id);

    ProviderContainer& m_container;
    ShowNotice m_notice;
    std::vector<Subscription> m_listens;
    std::shared_ptr<Life> m_life = std::make_shared<Life>();
};

} // namespace tavrin::state
