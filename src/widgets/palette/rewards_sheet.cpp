/*
 * Shows the points balance and the rewards it can buy. Data flows one way: the stats provider's
 * row goes through take into m_balance and m_rewards, and rebuild lays the header and the list out
 * from them. The buttons only call the task repository and leave both members alone, so a change
 * shows here once the provider delivers a new row. What the sheet decides for itself is m_addOpen,
 * which swaps the "Add a reward" link for the row with the two fields.
 */
#include "widgets/palette/rewards_sheet.h"
#include "widgets/palette/sheet_pieces.h"

#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"
#include "widgets/common/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kGiftGlyph = Glyph(0xe8f6); // card_giftcard
constexpr double kRowHeight = 40;

QLineEdit* addField(const QString& hint, const views::Look& look, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setFrame(false);
    field->setFont(look.font(13));
    field->setFixedHeight(30);
    const auto& c = look.colors;
    // The colours are written with their alpha, which the selection colour needs, being the accent
    // at 0.3.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                        " padding: 0 8px; selection-background-color: %4; }"
                                        "QLineEdit:focus { border-color: %5; }")
                             .arg(theme::color(c.surface).name(QColor::HexArgb), theme::color(c.text).name(QColor::HexArgb),
                                  theme::color(c.borderSoft).name(QColor::HexArgb),
                                  theme::withOpacity(c.accent, 0.3).name(QColor::HexArgb),
                                  theme::color(c.accent).name(QColor::HexArgb)));
    // The placeholder has its own colour and the style sheet sets only the text's, so it goes
    // through the palette.
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, theme::color(c.textFaint));
    field->setPalette(pal);
    return field;
}

} // namespace

RewardsSheet::RewardsSheet(QWidget* context) : PaletteSheet(context)
{
    setObjectName(s("RewardsSheet"));
    // The text fields are hidden until the add row opens, so the sheet itself must be able to hold
    // the focus.
    setFocusPolicy(Qt::StrongFocus);
    const views::Look& l = look();
    QVBoxLayout* layout = sheetColumn(this);
    m_header = new SheetBody(l, [this](SheetBody& body, double width) { return layOutHeader(body, width); }, this);
    layout->addWidget(m_header);
    layout->addWidget(makePaletteDivider(l, this));

    m_list = new SheetBody(l, [this](SheetBody& body, double width) { return layOutList(body, width); }, this);
    m_scroll = new SheetScroll(m_list, kListCap, this);
    layout->addWidget(m_scroll);
    QLabel* message = makeSheetNote(l, 13, l.colors.textFaint, QMargins(28, 26, 28, 26), this);
    message->setText(s("Nothing to redeem yet. Add something worth earning \u2014 a coffee, an episode, an "
                       "hour off \u2014 and give it a price."));
    m_message = message;
    layout->addWidget(message);

    m_addRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_addRow);
    row->setContentsMargins(16, 8, 16, 12);
    row->setSpacing(8);
    m_name = addField(s("What do you get?"), l, m_addRow);
    m_cost = addField(s("Cost"), l, m_addRow);
    m_cost->setInputMethodHints(Qt::ImhDigitsOnly);
    m_cost->setText(s("20"));
    row->addWidget(m_name, 3);
    row->addWidget(m_cost, 1);
    // A button made from a one-item body: the width passed in is ignored, as the size is fixed at
    // 30 by 30. The painter copies the colour and the rectangle, so it does not depend on locals
    // of this call.
    auto* check = new SheetBody(l, [this](SheetBody& body, double) {
        const QRectF r(0, 0, 30, 30);
        body.paintWith([r, ink = body.look().colors.accent](QPainter& p) {
            paintGlyph(p, r.adjusted(5, 5, -5, -5), Glyph::check, theme::color(ink));
        });
        body.addHit(s("submit"), r, [this] { submitNew(); });
        return 30.0;
    }, m_addRow);
    check->setObjectName(s("RewardSubmit"));
    check->setFixedSize(30, 30);
    row->addWidget(check);
    layout->addWidget(m_addRow);
    connect(m_name, &QLineEdit::returnPressed, this, [this] { submitNew(); });
    connect(m_cost, &QLineEdit::returnPressed, this, [this] { submitNew(); });

    m_addLink = new SheetBody(l, [this](SheetBody& body, double width) {
        const QString label = s("Add a reward");
        const QFont font = body.look().font(12);
        // The text starts 20 px in (a 14 px glyph and a 6 px gap), so adding 24 to its width
        // leaves 4 px to spare.
        const QRectF r(16, 8, textWidth(label, font) + 24, 24);
        body.paintWith([r, label, font, ink = body.look().colors.textFaint](QPainter& p) {
            paintGlyph(p, QRectF(r.left(), r.center().y() - 7, 14, 14), Glyph::add, theme::color(ink));
            views::drawLine(p, r.adjusted(20, 0, 0, 0), label, font, theme::color(ink));
        });
        body.addHit(s("add"), r, [this] { openAddRow(); });
        Q_UNUSED(width);
        return 40.0;
    }, this);
    layout->addWidget(m_addLink);
    layout->addWidget(new PaletteFooter(
        s("Earned by finishing tasks \u2014 more for higher priority, none for missing one"), l, this));

    ProviderContainer& c = container();
    // The provider's value is an optional row inside another optional: the outer one is empty
    // while there is no value, the inner one when there is no row. Both end up as nullopt here,
    // which take shows as 0 points and no rewards.
    const state::AppStatsValue now = c.read(state::appStatsProvider);
    take(now.valueOrNull().value_or(std::nullopt));
    // Listens only now that the widgets exist, because take leads to rebuild, which touches them.
    m_stats = c.listen(state::appStatsProvider, [this](const state::AppStatsValue& next) {
        take(next.valueOrNull().value_or(std::nullopt));
    });
    rebuild();
}

// The same condition as in rebuild, negated; the two have to change together.
bool RewardsSheet::showsEmptyMessage() const { return m_rewards.isEmpty() && !m_addOpen; }

// Gives a whole number or nothing. " 20 " and "+20" give 20, and "-5" gives -5, which submitNew
// then turns down because a cost must be above 0.
std::optional<int> RewardsSheet::parseCost(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Digits only, with an optional sign: "1e3" and "12.5" are no whole numbers.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    // The pattern sets no limit on the length: "99999999999" matches it but does not fit an int,
    // so toInt reports failure and the result is empty.
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void RewardsSheet::take(const std::optional<data::AppStat>& row)
{
    m_balance = row ? row->rewardPoints : 0;
    m_rewards = row ? models::Reward::decode(row->rewardsJson) : QList<models::Reward>();
    if (m_header)
        rebuild();
}

// Has to run after each change of the balance, the rewards or m_addOpen. The list is laid out
// again even when only the balance moved, since that decides which Redeem buttons are active.
void RewardsSheet::rebuild()
{
    // An open add row counts as a list, so the empty-state message gives way to it even with no
    // rewards.
    const bool list = !m_rewards.isEmpty() || m_addOpen;
    m_scroll->setVisible(list);
    m_message->setVisible(!list);
    m_addRow->setVisible(m_addOpen);
    m_addLink->setVisible(!m_addOpen);
    m_header->relayout();
    m_list->relayout();
    // The list's height may have changed, so the layout must ask the scroll area for its size
    // again.
    m_scroll->updateGeometry();
}

void RewardsSheet::openAddRow()
{
    m_addOpen = true;
    // Shows the row first, so that the name field is visible when it is given the focus.
    rebuild();
    m_name->setFocus(Qt::OtherFocusReason);
}

// Reached from Enter in either field and from the check mark. A blank name, or a cost that is no
// number or not above 0, adds nothing; in every case the fields are reset and the row closes.
void RewardsSheet::submitNew()
{
    const QString name = m_name->text();
    const std::optional<int> cost = parseCost(m_cost->text());
    if (!name.trimmed().isEmpty() && cost && *cost > 0)
        fireAndLog(s("adding a reward"), container().read(state::taskRepositoryProvider)->addReward(name, *cost));
    m_name->clear();
    m_cost->setText(s("20"));
    m_addOpen = false;
    rebuild();
}

// Places the balance from the right edge inwards, so that the bolt keeps its distance however many
// digits there are. At width 560 with a number 30 px wide, the number spans 514 to 544 and the
// bolt 494 to 510.
double RewardsSheet::layOutHeader(SheetBody& body, double width)
{
    const views::Look& l = look();
    const auto& c = l.colors;
    const QString points = QString::number(m_balance);
    const QFont pointsFont = l.font(14, QFont::Bold);
    const double pointsWidth = textWidth(points, pointsFont) + 2;
    body.paintWith([=](QPainter& p) {
        paintGlyph(p, QRectF(16, 15, 18, 18), kGiftGlyph, theme::color(c.accent));
        views::drawLine(p, QRectF(44, 10, width - 160, 28), s("Rewards"), l.font(15, QFont::DemiBold),
                        theme::color(c.text));
        const double right = width - 16;
        views::drawLine(p, QRectF(right - pointsWidth, 10, pointsWidth, 28), points, pointsFont,
                        theme::color(c.accentAlt), Qt::AlignRight | Qt::AlignVCenter);
        paintGlyph(p, QRectF(right - pointsWidth - 20, 16, 16, 16), Glyph::bolt, theme::color(c.accentAlt));
    });
    return 48;
}

// Lays each row out from the right: remove, Redeem, cost, and the name gets what is left. At width
// 560, with a 70 px button and a 20 px cost, they start at 526, 446 and 414, and the name runs
// from 16 to 402. The height returned is 40 per reward plus 12, so 132 for three.
double RewardsSheet::layOutList(SheetBody& body, double width)
{
    const views::Look& l = look();
    const auto& c = l.colors;
    double y = 6;
    const QString redeemLabel = s("Redeem");
    const double redeemWidth = miniButtonWidth(l, redeemLabel) + 6;
    const QFont costFont = l.font(12);
    for (const models::Reward& reward : m_rewards) {
        const QRectF r(16, y, width - 32, kRowHeight);
        // Equal is enough: 20 points buy a reward that costs 20.
        const bool affordable = m_balance >= reward.cost;
        const QRectF close(r.right() - 18, r.center().y() - 9, 18, 18);
        const QRectF redeemRect(close.left() - 10 - redeemWidth, r.center().y() - 12, redeemWidth, 24);
        const QString cost = QString::number(reward.cost);
        const double costWidth = textWidth(cost, costFont) + 2;
        const QRectF costRect(redeemRect.left() - 12 - costWidth, r.top(), costWidth, r.height());
        // Everything is captured by value, the look and the colours included, so the painter does
        // not refer to m_rewards, which take replaces.
        body.paintWith([=, name = reward.name](QPainter& p) {
            views::drawLine(p, QRectF(r.left(), r.top(), costRect.left() - 12 - r.left(), r.height()), name,
                            l.font(13), theme::color(c.text));
            views::drawLine(p, costRect, cost, costFont, theme::color(c.textFaint), Qt::AlignRight | Qt::AlignVCenter);
            paintMiniButton(p, redeemRect, l, redeemLabel, c.accent, affordable, 0.12);
            paintGlyph(p, close.adjusted(2, 2, -2, -2), Glyph::close, theme::color(c.textFaint));
        });
        // The reward's id in the key tells the rows apart. A reward that costs too much gets an
        // empty function, so its button has no action.
        body.addHit(s("redeem:") + reward.id, redeemRect,
                    affordable ? body.once(s("redeem:") + reward.id, s("redeeming a reward"),
                                           [this, reward]() { return redeem(reward); })
                               : std::function<void()>());
        // Copies the id rather than keeping a reference to the reward, whose list may have been
        // replaced by the time of the click.
        body.addHit(s("remove:") + reward.id, close, [this, id = reward.id] {
            fireAndLog(s("removing a reward"), container().read(state::taskRepositoryProvider)->removeReward(id));
        });
        y += kRowHeight;
    }
    return y + 6;
}

// Takes the reward by value: the coroutine's own copy lasts through the await, even if new stats
// replace the list meanwhile.
Task<void> RewardsSheet::redeem(models::Reward reward)
{
    QPointer<RewardsSheet> self(this);
    const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
    const bool spent = co_await repo->redeemReward(reward.id);
    // The repository's answer decides, not the state of the button: on false nothing is shown. The
    // pointer is tested before isOpen because the sheet may have been deleted during the await.
    if (spent && self && self->isOpen())
        showSnackBar(self, s("Enjoy \u2014 ") + reward.name, 4000);
}

Task<void> showRewards(QWidget* context)
{
    if (!context)
        co_return;
    co_await openPalette(context, new RewardsSheet(context));
}

} // namespace tavrin::widgets::palette
