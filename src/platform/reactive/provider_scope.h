#pragma once

#include "platform/reactive/provider_container.h"

#include <QObject>

namespace tavrin {

// A QObject that owns a ProviderContainer, so that a tree of objects (a
// window and its widgets) can find its container: make it a child of the
// tree's top object. The app installs its own scope with setApp; anything
// that finds no scope above it uses that one.
class ProviderScope : public QObject {
    Q_OBJECT

public:
    explicit ProviderScope(std::vector<Override> overrides = {}, QObject* parent = nullptr);
    ~ProviderScope() override;

    ProviderContainer& container() { return m_container; }

    // The scope of the nearest object above `object` (itself included) that
    // is a scope or has one as a direct child; else the app's scope.
    static ProviderScope& of(const QObject* object);
    // The installed app scope, or a plain one made on first use.
    static ProviderScope& app();
    // Installs the app-wide scope (the caller keeps ownership); null goes
    // back to the plain one.
    static void setApp(ProviderScope* scope);

private:
    ProviderContainer m_container;
};

} // namespace tavrin
