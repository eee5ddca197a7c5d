/*
 * Edits a question and the answer control that suits its type, with build() deriving the widgets
 * from m_block. An edit or tap copies m_block, changes the copy and hands it to emitBlock().
 * Typed, yes/no and single-choice answers share the block's body, while the tick-box list keeps
 * its state in checks. QuestionOptions knows nothing of blocks: it gets texts, callbacks and a
 * marker function through setArgs() and reports by row index. Both classes place their children by
 * hand in arrange(), which also serves to measure them.
 */
#include "widgets/inspector/page_blocks/question_editor.h"

#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QEvent>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using models::QuestionType;
using theme::color;

namespace question {

QString afterYesNoTap(const QString& body, const QString& value)
{
    // With "yes" tapped, a body of "no" becomes "yes", and a body of "yes" or " yes " becomes
    // empty, as the comparison trims the body.
    return yesNoChosen(body, value) ? QString() : value;
}

bool yesNoChosen(const QString& body, const QString& value) { return body.trimmed() == value; }

// The answer is stored as text, not as an index, so two options with the same text both show
// chosen. A blank option never does, even while the answer is empty too.
bool optionChosen(const QString& option, const QString& body)
{
    const QString text = option.trimmed();
    return !text.isEmpty() && text == body.trimmed();
}

QString afterOptionTap(const QString& body, const QString& option)
{
    // A blank option is never chosen, so tapping its marker yields its own trimmed text, which is
    // empty, and clears the answer.
    return optionChosen(option, body) ? QString() : option.trimmed();
}

} // namespace question

namespace {
constexpr int kMarkerSize = 16;
constexpr int kMarkerTouch = 14;
constexpr int kRowGap = 2;

// Asked for field-answered types alone, so the default serves the plain text type.
QString hintFor(QuestionType type)
{
    switch (type) {
    case QuestionType::longText: return QStringLiteral("Write the answer\u2026");
    case QuestionType::number: return QStringLiteral("A number\u2026");
    case QuestionType::date: return QStringLiteral("A date\u2026");
    default: return QStringLiteral("Answer\u2026");
    }
}

// These types are answered in one field bound to the body. In build(), yesNo gets two buttons and
// the remaining types get the option list.
bool fieldAnswered(QuestionType type)
{
    return type == QuestionType::text || type == QuestionType::longText || type == QuestionType::number
           || type == QuestionType::date;
}
} // namespace

// ---- options ----

QuestionOptions::QuestionOptions(QWidget* parent)
    : QWidget(parent), m_add(new GhostButton(Glyph::add, QStringLiteral("Option"), true, [this] {
          // A field may still hold typed text it has not reported. That text has to reach the
          // block first, because adding an option starts from a copy of the block.
          flushFields();
          if (m_args.onAdd)
              m_args.onAdd();
      }, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuestionOptions::flushFields()
{
    for (const Row& row : std::as_const(m_rows))
        row.field->flushPending();
}

// Matches rows to options by position and reuses their widgets, so fields survive a rebuild.
// Surplus rows go from the end: when B is removed from A, B, C, the third row's widgets are
// dropped and the second row is given the text C.
void QuestionOptions::setArgs(Args args)
{
    m_args = std::move(args);
    const int n = int(m_args.options.size());
    while (m_rows.size() > n) {
        Row row = m_rows.takeLast();
        discard(row.marker);
        discard(row.remove);
        retireField(row.field);
    }
    for (int i = 0; i < n; ++i) {
        const bool fresh = i >= m_rows.size();
        if (fresh) {
            Row row;
            // Capturing the index is sound because rows leave only from the end, so a row keeps
            // its index for life. The callback is looked up in m_args at the time of the tap, so
            // new args need no rewiring.
            row.marker = new TapGlyph(kMarkerSize, kMarkerTouch, [this, i] {
                if (m_args.onMarker)
                    m_args.onMarker(i);
            }, this);
            row.remove = new TapGlyph(12, 12, [this, i] {
                // Removal shifts the later options down by one. Text still pending in row 2 when
                // row 0 goes would otherwise arrive under an index that now means another option.
                flushFields();
                if (m_args.onRemove)
                    m_args.onRemove(i);
            }, this);
            // The field takes its params on construction, so it is made further down, once they
            // are filled in; until then the row holds null.
            row.field = nullptr;
            m_rows.append(row);
        }
        Row& row = m_rows[i];
        BlockFieldParams params;
        params.text = m_args.options.at(i);
        params.hint = QStringLiteral("Option\u2026");
        params.style = fieldStyle(12, m_args.colors.textMuted);
        params.onChanged = [this, i](const QString& text) {
            if (m_args.onText)
                m_args.onText(i, text);
        };
        if (!row.field) {
            row.field = new BlockField(std::move(params), this);
            row.field->setObjectName(QStringLiteral("option-") + QString::number(i));
        } else {
            row.field->setParams(std::move(params));
        }
        if (m_args.marker) {
            const Marker m = m_args.marker(i);
            row.marker->setLook(m.glyph, m.ink, m.tooltip);
        }
        row.remove->setLook(Glyph::close, color(m_args.colors.textFaint), QStringLiteral("Remove this option"));
        // Qt leaves a child hidden when it is added to a parent that is already visible, so new
        // widgets are shown explicitly.
        if (fresh) {
            row.marker->show();
            row.field->show();
            row.remove->show();
        }
    }
    m_add->setColors(m_args.colors);
    // New rows or texts need not change this widget's own size, and then no resize event would
    // place them. updateGeometry() tells the parent that the wanted height may differ.
    arrange(width(), true);
    updateGeometry();
}

bool QuestionOptions::event(QEvent* e)
{
    // Qt posts this when a child's size hint changes, for instance as a field grows by a line.
    // There is no QLayout to react, so the rows are placed again and the request is passed
    // upwards.
    if (e->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(e);
}

// Returns the height needed at this width and moves the widgets only if apply is set, so measuring
// and placing cannot disagree. At width 300, with marker and remove button 20 px wide each, the
// field gets 300 - 20 - 6 - 20 = 254. A row is as high as its tallest part, and the other parts
// are centred in it.
int QuestionOptions::arrange(int width, bool apply) const
{
    int y = 0;
    for (const Row& row : m_rows) {
        const QSize mark = row.marker->sizeHint();
        const QSize close = row.remove->sizeHint();
        const int fieldWidth = std::max(0, width - mark.width() - 6 - close.width());
        const int fh = row.field->heightForWidth(fieldWidth);
        const int h = std::max({mark.height(), close.height(), fh});
        if (apply) {
            row.marker->setGeometry(0, y + (h - mark.height()) / 2, mark.width(), mark.height());
            row.field->setGeometry(mark.width() + 6, y + (h - fh) / 2, fieldWidth, fh);
            row.remove->setGeometry(width - close.width(), y + (h - close.height()) / 2, close.width(), close.height());
        }
        y += h;
    }
    const QSize add = m_add->sizeHint();
    if (apply)
        m_add->setGeometry(0, y, std::min(add.width(), width), add.height());
    return y + add.height();
}

// ---- editor ----

QuestionEditor::QuestionEditor(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent)
{
    BlockFieldParams params;
    params.text = m_block.title;
    params.multiline = true;
    // Set here alone, so a block that gets emptied later does not ask for the focus.
    params.autofocus = m_block.isEmpty();
    m_question = new BlockField(std::move(params), this);
    m_question->setObjectName(QStringLiteral("question"));
    build();
}

// Done while this is still a whole QuestionEditor: the field callbacks capture it and use its
// members, and virtual calls from the base destructor would no longer reach its overrides.
QuestionEditor::~QuestionEditor() { settleFields(); }

void QuestionEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    build();
}

void QuestionEditor::tapYesNo(const QString& value)
{
    PageBlock next = m_block;
    next.body = question::afterYesNoTap(m_block.body, value);
    emitBlock(next);
}

void QuestionEditor::setCheck(int index, const models::PageBlockCheck& check)
{
    // The index comes from a row and the block may have fewer entries by now; a stale one is
    // ignored.
    if (index < 0 || index >= m_block.checks.size())
        return;
    PageBlock next = m_block;
    next.checks[index] = check;
    emitBlock(next);
}

void QuestionEditor::setOption(int index, const QString& text)
{
    if (index < 0 || index >= m_block.links.size())
        return;
    PageBlock next = m_block;
    next.links[index] = text;
    emitBlock(next);
}

// Serves the first look, a new block and a restyle alike. While the question type stays the same,
// the answer field and option list are updated in place, so a field being typed in is not
// replaced.
void QuestionEditor::build()
{
    const theme::TavrixColors& c = colors();
    // Starting from the field's own params keeps the multiline and autofocus settings made in the
    // constructor.
    BlockFieldParams q = m_question->params();
    q.text = m_block.title;
    q.hint = QStringLiteral("Ask something\u2026");
    q.style = fieldStyle(13, c.text, QFont::DemiBold);
    q.onChanged = [this](const QString& text) {
        PageBlock next = m_block;
        next.title = text;
        emitBlock(next);
    };
    m_question->setParams(std::move(q));

    const QuestionType type = m_block.question;
    // m_builtFor starts out empty and so differs from any type, which brings the first build
    // through here too.
    if (m_builtFor != type) {
        // Another kind of answer: its controls are made afresh.
        retireField(m_answer);
        discard(m_yes);
        discard(m_no);
        if (m_options)
            for (int i = 0; i < m_options->rowCount(); ++i)
                retireField(m_options->field(i));
        discard(m_options);
        // A QPointer clears itself only once its object is destroyed. Nulling it now makes the
        // code below create new controls and keeps arrange() from choosing the old ones.
        m_answer = nullptr;
        m_yes = nullptr;
        m_no = nullptr;
        m_options = nullptr;
        m_yesNoShown.clear();
        m_builtFor = type;
    }

    if (fieldAnswered(type)) {
        BlockFieldParams a;
        a.text = m_block.body;
        a.hint = hintFor(type);
        a.style = fieldStyle(13, c.textMuted);
        a.multiline = type == QuestionType::longText;
        a.onChanged = [this](const QString& text) {
            PageBlock next = m_block;
            next.body = text;
            emitBlock(next);
        };
        if (!m_answer) {
            m_answer = new BlockField(std::move(a), this);
            m_answer->setObjectName(QStringLiteral("answer"));
            m_answer->show();
        } else {
            m_answer->setParams(std::move(a));
        }
    } else if (type == QuestionType::yesNo) {
        buildYesNo();
    } else {
        // A choice question keeps its options in links and its one answer in the body, so choosing
        // an option replaces the previous answer. The other list keeps a done flag in each check,
        // so several can be ticked at once.
        const bool choice = type == QuestionType::choice;
        QuestionOptions::Args args;
        args.colors = c;
        if (choice) {
            args.options = m_block.links;
            args.onText = [this](int i, const QString& text) { setOption(i, text); };
            args.onAdd = [this] {
                PageBlock next = m_block;
                next.links.append(QString());
                emitBlock(next);
            };
            args.onRemove = [this](int i) {
                if (i < 0 || i >= m_block.links.size())
                    return;
                PageBlock next = m_block;
                next.links.removeAt(i);
                emitBlock(next);
            };
            args.onMarker = [this](int i) {
                if (i < 0 || i >= m_block.links.size())
                    return;
                PageBlock next = m_block;
                next.body = question::afterOptionTap(m_block.body, m_block.links.at(i));
                emitBlock(next);
            };
            args.marker = [this](int i) {
                // value() gives an empty string for an index out of range, and optionChosen()
                // counts that as not chosen.
                const bool on = question::optionChosen(m_block.links.value(i), m_block.body);
                return QuestionOptions::Marker{on ? kRadioOn : kRadioOff,
                                               color(on ? colors().accent : colors().textFaint),
                                               on ? QStringLiteral("Clear this answer")
                                                  : QStringLiteral("Choose this option")};
            };
        } else {
            for (const models::PageBlockCheck& check : std::as_const(m_block.checks))
                args.options.append(check.text);
            args.onText = [this](int i, const QString& text) {
                if (i < 0 || i >= m_block.checks.size())
                    return;
                // The check is copied from the block and only its text replaced, so editing an
                // option keeps its tick.
                models::PageBlockCheck check = m_block.checks.at(i);
                check.text = text;
                setCheck(i, check);
            };
            args.onAdd = [this] {
                PageBlock next = m_block;
                next.checks.append(models::PageBlockCheck{});
                emitBlock(next);
            };
            args.onRemove = [this](int i) {
                if (i < 0 || i >= m_block.checks.size())
                    return;
                PageBlock next = m_block;
                next.checks.removeAt(i);
                emitBlock(next);
            };
            args.onMarker = [this](int i) {
                if (i < 0 || i >= m_block.checks.size())
                    return;
                models::PageBlockCheck check = m_block.checks.at(i);
                check.done = !check.done;
                setCheck(i, check);
            };
            args.marker = [this](int i) {
                const bool on = i < m_block.checks.size() && m_block.checks.at(i).done;
                return QuestionOptions::Marker{on ? kBoxTicked : kBoxEmpty,
                                               color(on ? colors().accent : colors().textFaint),
                                               on ? QStringLiteral("Mark not chosen") : QStringLiteral("Mark chosen")};
            };
        }
        if (!m_options) {
            m_options = new QuestionOptions(this);
            m_options->show();
        }
        m_options->setArgs(std::move(args));
    }
    relayout();
}

void QuestionEditor::buildYesNo()
{
    // The body may hold text from another question type. With "blue" in it, neither button shows
    // chosen, and the text stays until a button is tapped.
    const QString answer = m_block.body.trimmed();
    // With the answer unchanged, as on a colour change, the buttons are recoloured and kept.
    if (m_yes && m_no && answer == m_yesNoShown) {
        m_yes->setColors(colors());
        m_no->setColors(colors());
        return;
    }
    // The markers are part of each button's glyph: made again when the
    // answer changes.
    discard(m_yes);
    discard(m_no);
    m_yesNoShown = answer;
    const auto make = [this](const QString& label, const QString& value) {
        auto* b = new GhostButton(question::yesNoChosen(m_block.body, value) ? kRadioOn : kRadioOff, label, true,
                                  [this, value] { tapYesNo(value); }, this);
        b->setColors(colors());
        b->show();
        return b;
    };
    m_yes = make(QStringLiteral("Yes"), QStringLiteral("yes"));
    m_no = make(QStringLiteral("No"), QStringLiteral("no"));
}

// Stacks the question and the answer control, and like the list's version moves widgets only if
// apply is set. With a question 20 px high and buttons 24 px high, the buttons sit at 20 + 2 + 4 =
// 26 and the result is 50.
int QuestionEditor::arrange(int width, bool apply) const
{
    int y = 0;
    const int qh = m_question->heightForWidth(width);
    if (apply)
        m_question->setGeometry(0, y, width, qh);
    y += qh + kRowGap;
    // The tests pick the control by which pointer is set. That works because build() nulls all of
    // them when the type changes and then creates the control for one kind of answer.
    if (m_answer) {
        const int h = m_answer->heightForWidth(width);
        if (apply)
            m_answer->setGeometry(0, y, width, h);
        y += h;
    } else if (m_yes && m_no) {
        y += 4;
        const QSize a = m_yes->sizeHint(), b = m_no->sizeHint();
        if (apply) {
            m_yes->setGeometry(0, y, a.width(), a.height());
            m_no->setGeometry(a.width() + 8, y, b.width(), b.height());
        }
        y += std::max(a.height(), b.height());
    } else if (m_options) {
        const int h = m_options->heightForWidth(width);
        if (apply)
            m_options->setGeometry(0, y, width, h);
        y += h;
    }
    return y;
}

} // namespace tavrin::widgets::page_blocks
