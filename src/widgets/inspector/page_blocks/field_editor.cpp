/*
 * Gives block editors built from text fields their common ground: the stored block, the colours,
 * the fields' creation and reuse, and the layout calls. A new block, from outside or from an edit,
 * goes through showBlock, which stores it, has the editor refresh its fields and then arranges
 * them. Measuring and placing share arrange, told apart by its second argument. Once m_closing is
 * set, new blocks, colour changes and layout requests are ignored. A small icon button and the
 * choice of a code font stand beside it.
 */
#include "widgets/inspector/page_blocks/field_editor.h"

#include "theme/app_colors.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>

namespace tavrin::widgets::page_blocks {

FieldEditor::FieldEditor(models::PageBlock block, BlockChanged onChanged, QString taskId, int page, QWidget* parent)
    : BlockEditor(parent), m_block(std::move(block)), m_onChanged(std::move(onChanged)), m_taskId(std::move(taskId)),
      m_page(page)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The callbacks hold a guarded pointer, which turns null when the editor is destroyed, where a
    // plain this would dangle.
    QPointer<FieldEditor> self(this);
    m_ref.setOnChange([self](WidgetRef::Phase) {
        if (!self)
            return;
        // Queued, so the fields are rebuilt after the notification has returned and not in the
        // middle of it. The editor may close in between, so its state is tested again on arrival.
        QMetaObject::invokeMethod(self, [self] {
            if (!self)
                return;
            if (self->m_closing)
                return;
            self->readColors();
            self->refresh();
            self->update();
        }, Qt::QueuedConnection);
    });
    readColors();
}

FieldEditor::~FieldEditor() { m_closing = true; }

void FieldEditor::closeFields()
{
    if (m_closing)
        return;
    // Flushing comes before the flag. A flush that ends in changed needs showBlock still working,
    // or m_block would lack the first field's text when the second one reports. A second call does
    // nothing.
    for (BlockField* field : findChildren<BlockField*>())
        field->flushPending();
    m_closing = true;
}

void FieldEditor::readColors()
{
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
    m_colors = m_ref.watch(theme::appColorsProvider);
}

void FieldEditor::showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>&)
{
    if (block == m_block || m_closing)
        return;
    m_block = block;
    // The order matters: refresh may add fields or change their text, and arrange then measures
    // the result.
    refresh();
    updateGeometry();
    arrange(width(), true);
    update();
}

void FieldEditor::changed(const models::PageBlock& block)
{
    // Stored before it is reported, so an owner that answers by showing the same block again hits
    // the equality test and stops there.
    showBlock(block, std::nullopt);
    if (m_onChanged)
        m_onChanged(block);
}

BlockFieldParams FieldEditor::params(const QString& text, const QString& hint, std::optional<BlockTextStyle> style,
                                     bool multiline, std::function<void(const QString&)> deliver) const
{
    BlockFieldParams p;
    p.text = text;
    p.hint = hint;
    p.style = std::move(style);
    p.multiline = multiline;
    p.onChanged = std::move(deliver);
    return p;
}

BlockFieldParams FieldEditor::targeted(BlockFieldParams p) const
{
    // Without a task id the target values stay unset, page and block id included.
    if (!m_taskId.isEmpty()) {
        p.taskId = m_taskId;
        p.page = m_page;
        p.blockId = m_block.id;
    }
    return p;
}

// The slot is the caller's own pointer: the first call fills it, and later calls update the same
// widget, which keeps the caret in place.
BlockField* FieldEditor::place(BlockField*& slot, BlockFieldParams p)
{
    if (!slot) {
        slot = new BlockField(std::move(p), this);
        // A child added to a parent that is already visible stays hidden until shown.
        slot->show();
    } else {
        slot->setParams(std::move(p));
    }
    return slot;
}

// Going from 3 fields to 1 removes the last two; going from 1 to 3 appends two nulls, which place
// fills later.
void FieldEditor::resizeFields(QList<BlockField*>& fields, qsizetype count)
{
    while (fields.size() > count) {
        BlockField* gone = fields.takeLast();
        // Pending text is delivered before the field goes. The field has already left the list, so
        // code run by the flush does not find it there.
        gone->flushPending();
        // deleteLater waits for the event loop, and until then the field would still be seen in
        // its old spot.
        gone->hide();
        gone->deleteLater();
    }
    while (fields.size() < count)
        fields.append(nullptr);
}

BlockTextStyle FieldEditor::styled(double size, quint32 token, QFont::Weight weight) const
{
    BlockTextStyle style;
    style.size = size;
    style.weight = weight;
    style.color = theme::color(token);
    return style;
}

int FieldEditor::fieldHeight(const QWidget* field, int width)
{
    return field->hasHeightForWidth() ? field->heightForWidth(width) : field->sizeHint().height();
}

// Asks arrange for the height without moving anything, as a size query must not disturb the
// fields.
int FieldEditor::heightForWidth(int width) const { return arrange(width, false); }

QSize FieldEditor::sizeHint() const { return {240, heightForWidth(std::max(1, width()))}; }

bool FieldEditor::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && !m_closing) {
        // A field grew or shrank: the parts move and the card follows.
        arrange(width(), true);
        updateGeometry();
    }
    return BlockEditor::event(event);
}

void FieldEditor::resizeEvent(QResizeEvent* event)
{
    BlockEditor::resizeEvent(event);
    if (!m_closing)
        arrange(width(), true);
}

IconButton::IconButton(Glyph glyph, double size, const QString& tooltip, std::function<void()> onTap, QWidget* parent)
    : HoverTap(parent), m_glyph(glyph), m_size(size), m_onTap(std::move(onTap))
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which the hover colour
    // depends on.
    setAttribute(Qt::WA_Hover);
}

void IconButton::setColors(const theme::TavrixColors& colors)
{
    m_colors = colors;
    update();
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the glyph whatever the button's size: a glyph of 14 in a width of 22 starts at 4.
    const QRectF box(width() / 2.0 - m_size / 2, height() / 2.0 - m_size / 2, m_size, m_size);
    paintGlyph(p, box, m_glyph, theme::color(hovered() ? m_colors.textMuted : m_colors.textFaint));
}

QString monospaceFamily()
{
    // "monospace", else the first of the usual code fonts installed.
    static const QString family = [] {
        // Looked up on the first call and kept for the process, so fonts installed later are not
        // noticed. The font database needs a QGuiApplication, which rules out calls from static
        // initialisers.
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"monospace", "Consolas", "Courier New"}) {
            if (installed.contains(QString::fromLatin1(name), Qt::CaseInsensitive))
                return QString::fromLatin1(name);
        }
        return QStringLiteral("monospace");
    }();
    return family;
}

} // namespace tavrin::widgets::page_blocks
