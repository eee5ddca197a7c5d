#pragma once

// Applies the stored choice of app icon once the settings are read and after
// each change of the companion settings. Shows nothing: a zero-size child
// of the app root.

#include "platform/base/async.h"
#include "widgets/common/consumer_widget.h"

#include <QString>

#include <functional>

namespace tavrin::widgets {

class AppIconDriver : public ConsumerWidget {
    Q_OBJECT

public:
    // Where the icon goes; the app's is AppIcon::apply (tests pass their own).
    using Apply = std::function<Task<void>(QString iconId)>;

    explicit AppIconDriver(QWidget* parent = nullptr, Apply apply = {});

protected:
    void rebuild() override;

private:
    Apply m_apply;
};

} // namespace tavrin::widgets
