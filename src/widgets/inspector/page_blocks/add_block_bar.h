#pragma once

// The control under a page's blocks (and under a group's or toggle's
// children) that adds blocks: closed, one ghost button; open, a tile per
// kind in four groups, a size question for tables and, at page level, the
// page templates. It never changes the page: it hands new blocks to its
// owner's callbacks and closes.

#include "models/pages/page_block.h"
#include "models/pages/page_templates.h"
#include "theme/tavrix_colors.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/inspector/page_blocks/block_tree.h"
#include "widgets/theme/icon_font.h"

#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <functional>

namespace tavrin::widgets::page_blocks {

class GhostButton;

class KindTile : public HoverTap {
    Q_OBJECT

public:
    KindTile(models::PageBlockKind kind, std::function<void(models::PageBlockKind)> onTap, QWidget* parent);
    void setPlaced(bool placed, const theme::TavrixColors& colors);
    models::PageBlockKind kind() const { return m_kind; }
    bool placed() const { return m_placed; }
    // The tooltip as plain words.
    QString tooltipText() const;

    static constexpr int kWidth = 84;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void restyle() override;
    bool tappable() const override { return !m_placed; }
    void tapped() override
    {
        if (m_onTap)
            m_onTap(m_kind);
    }

private:
    models::PageBlockKind m_kind;
    std::function<void(models::PageBlockKind)> m_onTap;
    bool m_placed = false;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    Tween m_fill{this}, m_border{this}, m_icon{this}, m_label{this};
};

// A small painted control of the bar: a glyph with a tooltip, or a text.
class BarButton : public QWidget {
    Q_OBJECT

public:
    BarButton(Glyph glyph, double glyphSize, QString tooltip, std::function<void()> onTap, QWidget* parent);
    BarButton(QString text, std::function<void()> onTap, QWidget* parent);
    void setInk(quint32 ink) { m_ink = ink; update(); }
    QString text() const { return m_text; }
    void tap() { if (m_onTap) m_onTap(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::optional<Glyph> m_glyph;
    double m_glyphSize = 14;
    QString m_text;
    std::function<void()> m_onTap;
    quint32 m_ink = 0xFF6F695E;
};

struct AddBlockBarArgs {
    std::function<void(const models::PageBlock&)> onAdd;
    // None hides the templates.
    std::function<void(const QList<models::PageBlock>&)> onAddMany;
    KindSet placedKinds;
    QString label;
    models::IdSource ids = models::randomIds();
};

class AddBlockBar : public QWidget {
    Q_OBJECT

public:
    explicit AddBlockBar(QWidget* parent);
    void setArgs(AddBlockBarArgs args, const theme::TavrixColors& colors);
    // The owner lays the bar out again when its view changes.
    std::function<void()> onHeightChanged;

    bool isOpen() const { return m_open; }
    bool askingSize() const { return m_askingSize; }
    bool showingTemplates() const { return m_showingTemplates; }
    void setOpen(bool open);
    void showTemplates();

    // The kinds of a group in kind order.
    static QList<models::PageBlockKind> shown(models::PageBlockGroup group);
    void pick(models::PageBlockKind kind);
    void pickTemplate(const models::PageTemplate& pageTemplate);
    void confirmSize();

    QLineEdit* sizeField() const { return m_size; }
    const QList<KindTile*>& tiles() const { return m_tiles; }
    KindTile* tile(models::PageBlockKind kind) const;
    GhostButton* closedButton() const { return m_closed; }
    BarButton* templateButton() const { return m_templates; }
    // The group headings of the kind list, in order.
    QStringList groupHeadings() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the children for the width when apply, and answers the height.
    int arrange(int width, bool apply) const;
    void showView();

    AddBlockBarArgs m_args;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    bool m_open = false;
    bool m_askingSize = false;
    bool m_showingTemplates = false;
    GhostButton* m_closed;
    BarButton* m_templates;
    BarButton* m_close;
    QList<KindTile*> m_tiles;
    QLineEdit* m_size;
    BarButton* m_sizeBack;
    BarButton* m_sizeAdd;
    BarButton* m_templatesBack;
    BarButton* m_templatesClose;
    struct Text {
        QRectF box;
        QString text;
        QFont font;
        QColor ink;
    };
    // What arrange placed for painting, and the template entries' rows.
    mutable QList<Text> m_texts;
    mutable QList<QRectF> m_entries;
    mutable QRectF m_box;
};

} // namespace tavrin::widgets::page_blocks
