/*
 * Builds the Integrations card from two painted blocks: a switch for the local MCP server with its
 * address and key, and the personal API tokens of the signed-in account. rebuild copies watched
 * state into members, layOut turns them into drawing and tap targets, and taps call the MCP
 * controller or start a coroutine. The token coroutines hold the block through a View, test it
 * after each await before touching a member, and end in relayout so that m_tokens, m_error and
 * m_madeLast become visible. Dialogs only collect an answer; the request itself is in _makeNamed
 * and _revokeConfirmed, which makeNamed and revokeConfirmed reach without a dialog. A freshly made
 * token is held in m_madeLast and shown in two real labels, as painted text could not be selected.
 */
#include "widgets/settings/integrations_card.h"

#include "platform/net/online_addresses.h"
#include "platform/text/json.h"
#include "platform/time/clock.h"
#include "state/online/account_providers.h"
#include "state/online/web_api.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/common/snack_bar.h"
#include "widgets/settings/card_parts.h"
#include "widgets/settings/settings_controls.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/views/dialog_frame.h"
#include "widgets/views/trash_dialog.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets::settings {

namespace {

// Decodes as UTF-8, which the literals with a dash or an ellipsis need.
QString s(const char* text) { return QString::fromUtf8(text); }


// Names families for different systems in order of preference; the style hint lets Qt pick another
// fixed-width font when none of them is installed.
QFont monoFont(double px)
{
    QFont f = cardFont(px);
    f.setFamilies({s("monospace"), s("Consolas"), s("Courier New")});
    f.setStyleHint(QFont::Monospace);
    return f;
}

ProviderContainer& containerOf(QWidget* w) { return ProviderScope::of(w).container(); }

// Does nothing when the application has no clipboard object.
void toClipboard(const QString& text)
{
    if (QClipboard* board = QGuiApplication::clipboard())
        board->setText(text);
}

// A small bold heading in faint ink, widely spaced.
double heading(QPainter* p, double y, double width, const QString& text, const theme::TavrixColors& c,
               const theme::TextScale& scale)
{
    QFont f = cardFont(scale.px(10.5), QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    // The height is worked out and returned with or without a painter, so a measuring pass and a
    // painting pass move down by the same amount.
    const double h = QFontMetricsF(f).height() + 2;
    if (p) {
        p->setFont(f);
        p->setPen(theme::color(c.textFaint));
        p->drawText(QRectF(0, y, width, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    return h;
}

// These texts go into m_error, which the tokens block shows in the danger colour under its list.
const QString kNoReach = QStringLiteral("Couldn't reach Tavrin's server. Check you're signed in and online.");
const QString kNotMade = QStringLiteral("That token wasn't made. Check you're signed in and online.");
const QString kNotRevoked = QStringLiteral("That didn't revoke. Try again in a moment.");

// "New API token": one field; "Make token" or Enter answers its text.
class TokenNameDialog : public views::DialogFrame {
    Q_OBJECT

public:
    // Enter in the field and "Make token" both end in submit, and Cancel rejects. As this Q_OBJECT
    // class is defined in a .cpp file, its moc output has to be included at the end of the file
    // for it to link.
    explicit TokenNameDialog(QWidget* parent) : views::DialogFrame(parent), m_field(new QLineEdit(this))
    {
        setObjectName(s("TokenNameDialog"));
        setFixedWidth(380);
        const auto& c = m_look.colors;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 20, 22, 16);
        layout->addWidget(makeHeading(s("New API token")));
        layout->addSpacing(12);
        auto* label = new QLabel(s("What is it for?"), this);
        // Plain text keeps Qt from guessing at markup in the label.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(s("color: %1;").arg(theme::color(c.textMuted).name()));
        layout->addWidget(label);
        m_field->setPlaceholderText(s("Zapier, Shortcuts, my script\u2026"));
        m_field->setStyleSheet(fieldStyle());
        layout->addWidget(m_field);
        layout->addSpacing(14);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new QPushButton(s("Cancel"), this);
        auto* make = new QPushButton(s("Make token"), this);
        for (QPushButton* b : {cancel, make}) {
            // Push buttons in a dialog are auto-default otherwise, and Enter in the field would
            // then also click the first of them, Cancel, besides sending returnPressed.
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
        make->setStyleSheet(views::flatButtonStyle(c.accent));
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(make, &QPushButton::clicked, this, [this] { submit(); });
        connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
        m_field->setFocus();
    }

    // Shared so that the caller can still read it after the dialog has been deleted on close;
    // fetch it before waiting for the dialog.
    std::shared_ptr<std::optional<QString>> answer() const { return m_answer; }
    QLineEdit* field() const { return m_field; }

private:
    // The text is stored before accept, because accept ends the caller's wait. An empty field
    // still counts as an answer: the optional then holds an empty string, while Cancel leaves it
    // without a value.
    void submit()
    {
        *m_answer = m_field->text();
        accept();
    }

    QLineEdit* m_field;
    // Without a value until submit runs, which is how _makeNamed tells a cancelled dialog from a
    // given name.
    std::shared_ptr<std::optional<QString>> m_answer = std::make_shared<std::optional<QString>>();
};

// Still there: a step after an await changes nothing of a block that went.
bool shown(const QPointer<ApiTokensSection>& view) { return !view.isNull(); }

} // namespace

// Builds the nested object from the inside out: mcpServers holds tavrin, which holds url and
// headers, and the key goes into the Authorization header after "Bearer ".
QString mcpClientConfig(const QString& address, const QString& key)
{
    json::Json headers = json::Json::object();
    headers["Authorization"] = (s("Bearer ") + key).toStdString();
    json::Json server = json::Json::object();
    server["url"] = address.toStdString();
    server["headers"] = headers;
    json::Json servers = json::Json::object();
    servers["tavrin"] = server;
    json::Json config = json::Json::object();
    config["mcpServers"] = servers;
    QString text = json::writeIndentedQ(config);
    // Drops closing line breaks so that the text pastes without an empty line at its end.
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// ---- MCP ----

McpSection::McpSection(QWidget* parent) : ClockRows(parent) { setObjectName(s("McpSection")); }

// Runs again when the server's status changes, so switching it on or off and making a new key show
// here without the tap callbacks touching m_status.
void McpSection::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_status = watch(mcp::mcpControllerProvider);
    // The rows go with the address; shown again, the key starts hidden.
    if (!m_status.address)
        m_revealed.clear();
    relayout();
}

// Anything other than "Address" is treated as the key, so a new row with a public value needs its
// own case here or it shows the key.
QString McpSection::shownValue(const QString& label) const
{
    if (label == QLatin1String("Address"))
        return m_status.address.value_or(QString());
    if (m_revealed.contains(label))
        return m_status.token.value_or(QString());
    // A fixed number of dots, so that the hidden value does not give away its length.
    return QString(24, QChar(0x2022));
}

// The notice names only the label and never the value, so copying the key does not put it on
// screen.
void McpSection::copy(const QString& label, const QString& value)
{
    toClipboard(value);
    showSnackBar(this, label + s(" copied"), kRowNoticeMs);
}

double McpSection::layOut(double width, QPainter* p)
{
    const theme::TextScale scale = theme::textScaleOf(this);
    QPointer<McpSection> self(this);
    const QFont font = cardFont(scale.px(13));
    const QString label = s("Enable local MCP server (127.0.0.1)");
    // Captured by the tap below, so a tap does the opposite of the state the row was showing.
    const bool running = m_status.on;
    const double rowH = checkRowHeight(width, label, font);
    if (p)
        paintCheckRow(*p, QRectF(0, 0, width, rowH), running, label, m_colors, font);
    addHit(label, QRectF(0, 0, width, rowH), [self, running] {
        if (!self)
            return;
        mcp::McpController& c = containerOf(self).read(mcp::mcpControllerProvider.notifier());
        fireAndLog(running ? s("stopping the MCP server") : s("starting the MCP server"),
                   running ? c.disable() : c.enable());
    }, running);
    // While there is no address the section is just the switch; the copy rows and buttons come
    // once the status has one.
    double y = rowH;
    if (!m_status.address)
        return y;

    // The copy rows.
    const QFont small = cardFont(scale.px(11.5));
    const QFont mono = monoFont(scale.px(11.5));
    struct Row {
        QString label;
        QString value;
        bool secret;
    };
    // The label is more than text: shownValue compares it, m_revealed stores it and the hit keys
    // start with it. Renaming "Address" here alone would make that row show the key's dots.
    const QList<Row> rows{{s("Address"), *m_status.address, false}, {s("Key"), m_status.token.value_or(QString()), true}};
    for (const Row& row : rows) {
        y += 8;
        const double h = 28;
        const QRectF labelBox(0, y, 58, h);
        const double buttons = row.secret ? 2 * 28 + 4 : 28;
        // At a width of 300 the key row leaves 60 px for two buttons, so its value box runs from
        // 58 to 234, and the eye starts at 240 and the copy icon at 272. The address row has one
        // button and its box ends at 266.
        const QRectF valueBox(58, y, std::max(0.0, width - 58 - buttons - 6), h);
        const QRectF copyBox(width - 28, y, 28, h);
        const QRectF eyeBox(copyBox.left() - 4 - 28, y, 28, h);
        const bool revealed = m_revealed.contains(row.label);
        // Only this text is masked. The copy button further down takes row.value, so the key can
        // be copied without being revealed.
        const QString shown = shownValue(row.label);
        if (p) {
            p->setFont(small);
            p->setPen(theme::color(m_colors.textFaint));
            p->drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, row.label);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(theme::color(theme::blend(m_colors.surfaceRaised, m_colors.text, 0.06)));
            p->drawRoundedRect(valueBox, 7, 7);
            p->restore();
            p->setFont(mono);
            p->setPen(theme::color(m_colors.textMuted));
            // The text box is 8 px smaller on each side than its background, hence the 16 taken
            // off the width for eliding.
            p->drawText(valueBox.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        elidedTo(shown, mono, valueBox.width() - 16));
            if (row.secret)
                paintGlyph(*p, eyeBox.adjusted(6, 6, -6, -6), revealed ? card_glyph::visibilityOff : Glyph::visibility,
                           theme::color(m_colors.textMuted));
            paintGlyph(*p, copyBox.adjusted(6, 6, -6, -6), Glyph::contentCopy, theme::color(m_colors.textMuted));
        }
        const QString key = row.label;
        if (row.secret)
            addHit(key + s("/eye"), eyeBox, [self, key] {
                if (!self)
                    return;
                // A toggle: remove tells whether the key was in the set, and only if it was not is
                // it inserted.
                if (!self->m_revealed.remove(key))
                    self->m_revealed.insert(key);
                // No watched state has changed here, so the layout has to be asked for by hand.
                self->relayout();
            }, revealed, revealed ? s("Hide") : s("Show"));
        const QString value = row.value;
        addHit(key + s("/copy"), copyBox, [self, key, value] {
            if (self)
                self->copy(key, value);
        }, false, s("Copy"));
        y += h;
    }

    y += 10;
    // Copies for the callbacks, so "Copy MCP JSON" uses the address and key of this layout. A new
    // key changes m_status, and the layout after that makes fresh callbacks.
    const QString address = *m_status.address;
    const QString token = m_status.token.value_or(QString());
    const QList<Btn> buttons{
        {Glyph::code, s("Copy MCP JSON"), [self, address, token] {
             // Copying needs no widget and runs regardless; only the notice depends on the section
             // still being there.
             toClipboard(mcpClientConfig(address, token));
             if (self)
                 showSnackBar(self, s("MCP config copied \u2014 paste into Claude, Cursor, or any MCP client."),
                              kCopiedNoticeMs);
         }},
        {card_glyph::autorenew, s("New key"), [self] {
             if (self)
                 fireAndLog(s("making a new MCP key"),
                            containerOf(self).read(mcp::mcpControllerProvider.notifier()).regenerateToken());
         }}};
    return buttonRowAt(p, buttons, width, y, m_colors, controlFonts(scale),
                     [this](const Btn& b, const QRectF& r) { addHit(b.label, r, b.action); });
}

// ---- API tokens ----

ApiTokensSection::ApiTokensSection(QWidget* parent) : ClockRows(parent)
{
    setObjectName(s("ApiTokensSection"));
    // Real labels lie over the painted block because their text can be selected with the mouse.
    // They start hidden, and only layOut shows and places them, when a token has just been made.
    for (QLabel** label : {&m_tokenText, &m_exampleText}) {
        *label = new QLabel(this);
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        (*label)->setWordWrap(true);
        (*label)->hide();
    }
    m_tokenText->setObjectName(s("MintedTokenText"));
    m_exampleText->setObjectName(s("MintedTokenExample"));
}

ApiTokensSection::~ApiTokensSection() = default;

// Works in whole units rounded down: 150 minutes give "2 h ago". Days are spans of 24 hours and
// not calendar days, so 47 hours still read "yesterday" and 49 read "2 days ago". A time in the
// future has negative minutes and falls under "just now".
QString ApiTokensSection::_ago(const DateTime& then, const DateTime& now)
{
    const Duration d = now - then;
    const std::int64_t minutes = d.inMinutes();
    if (minutes < 1)
        return s("just now");
    if (minutes < 60)
        return QString::number(minutes) + s(" min ago");
    const std::int64_t hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + s(" h ago");
    const std::int64_t days = hours / 24;
    if (days == 1)
        return s("yesterday");
    return QString::number(days) + s(" days ago");
}

// The path is joined directly, so base must not end in a slash. The token may be a placeholder:
// layOut displays the command with one and copies it with the real token.
QString ApiTokensSection::example(const QString& base, const QString& token)
{
    return s("curl -X POST ") + base + s("/v1/tasks \\\n") + s("  -H \"Authorization: Bearer ") + token + s("\" \\\n") +
           s("  -H \"Content-Type: application/json\" \\\n") +
           s("  -d '{\"title\": \"Call the bank\", \"minutes\": 15}'");
}

void ApiTokensSection::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const std::shared_ptr<state::TavrinApi> api = watch(state::tavrinApiProvider);
    // Both flags are set before _load is started, because _load reads them to decide whether to
    // ask the server.
    m_available = api && api->isAvailable();
    m_signedIn = watch(state::accountProvider).has_value();
    if (!m_started) {
        // Set before the call, so later rebuilds, for instance on a change of colours, do not ask
        // the server again.
        m_started = true;
        fireAndLog(s("reading the API tokens"), _load(View(this)));
    }
    relayout();
}

// The View is taken by value and so lives in the coroutine's frame across the wait. A result
// without a value means that the server could not be reached, and sets m_error; an empty list is a
// good answer and clears it.
Task<void> ApiTokensSection::_load(View self)
{
    if (self->m_signedIn && self->m_available) {
        const std::shared_ptr<state::TavrinApi> api = containerOf(self).read(state::tavrinApiProvider);
        std::optional<QList<models::ApiToken>> result = co_await api->tokens();
        // The block may have been destroyed while the request was running, for example with its
        // card closed.
        if (!self)
            co_return;
        self->m_loading = false;
        self->m_tokens = std::move(result);
        self->m_error = self->m_tokens ? std::nullopt : std::optional<QString>(kNoReach);
    } else {
        self->m_loading = false;
    }
    self->relayout();
}

// Asks for the name and hands the answer on. open returns at once and the coroutine waits for the
// dialog, so no nested event loop runs here.
Task<void> ApiTokensSection::_make(View self)
{
    auto* dialog = new TokenNameDialog(self->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken before the wait: once the dialog closes it deletes itself, and the shared answer is
    // all that is left of it.
    const auto answer = dialog->answer();
    dialog->open();
    dialog->field()->setFocus();
    co_await views::DialogAnswer(dialog);
    if (!self)
        co_return;
    co_await _makeNamed(self, *answer);
}

// The step after the dialog, for a caller that already has a name; nullopt acts like a cancelled
// dialog and makes nothing.
void ApiTokensSection::makeNamed(std::optional<QString> label)
{
    fireAndLog(s("making an API token"), _makeNamed(View(this), std::move(label)));
}

Task<void> ApiTokensSection::_makeNamed(View self, std::optional<QString> label)
{
    if (!label || !shown(self))
        co_return;
    // While this is set, layOut dims "New token" and gives it an empty action, so a second request
    // cannot be started from the link. An earlier error goes away at the same time.
    self->m_making = true;
    self->m_error.reset();
    self->relayout();
    // The shared pointer stays in the frame, so the service object lives until the request has
    // ended even if the provider moves on to another one.
    const std::shared_ptr<state::TavrinApi> api = containerOf(self).read(state::tavrinApiProvider);
    std::optional<models::MintedToken> made = co_await api->createToken(label->trimmed());
    if (!shown(self))
        co_return;
    // Cleared before the result is looked at, so that the link works again after a failure too.
    self->m_making = false;
    // Only a token of the service's own form is ever shown.
    if (made && !made->token.startsWith(QLatin1String("tq_")))
        made.reset();
    // A failed request and an answer rejected by the check above end up in the same message.
    if (!made) {
        self->m_error = kNotMade;
    } else {
        // Keeps the full token for the box in layOut, while the list gets only its entry. The new
        // entry goes to the front without the list being read again; if no list had been read, it
        // starts one.
        self->m_madeLast = made;
        QList<models::ApiToken> list = self->m_tokens.value_or(QList<models::ApiToken>());
        list.prepend(made->entry);
        self->m_tokens = std::move(list);
    }
    self->relayout();
}

// The token is taken by value, since the list it came from may change while the dialog is open.
Task<void> ApiTokensSection::_revoke(View self, models::ApiToken token)
{
    views::ConfirmText text(s("Revoke \"") + token.label + s("\"?"),
                            s("Anything using it stops working at once. Tasks it already sent stay."), s("Revoke"),
                            s("Keep it"));
    auto* dialog = new views::ConfirmDialog(text, self->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int answer = co_await views::DialogAnswer(dialog);
    if (!self)
        co_return;
    // Closing the dialog in any way other than accepting it counts as a no.
    co_await _revokeConfirmed(self, std::move(token), answer == QDialog::Accepted);
}

void ApiTokensSection::revokeConfirmed(models::ApiToken token, bool yes)
{
    fireAndLog(s("revoking an API token"), _revokeConfirmed(View(this), std::move(token), yes));
}

// The list changes only after the server has confirmed. On a failure the token stays listed, as it
// may still work, and the message appears below it.
Task<void> ApiTokensSection::_revokeConfirmed(View self, models::ApiToken token, bool yes)
{
    if (!yes || !shown(self))
        co_return;
    const std::shared_ptr<state::TavrinApi> api = containerOf(self).read(state::tavrinApiProvider);
    const bool done = co_await api->revokeToken(token.id);
    if (!shown(self))
        co_return;
    if (!done) {
        self->m_error = kNotRevoked;
    } else {
        QList<models::ApiToken> list = self->m_tokens.value_or(QList<models::ApiToken>());
        // Matched by id, because two tokens may carry the same label.
        list.removeIf([&](const models::ApiToken& t) { return t.id == token.id; });
        self->m_tokens = std::move(list);
        // If the revoked token is the one still shown in the box, the box goes too, so nobody
        // copies a token that no longer works.
        if (self->m_madeLast && self->m_madeLast->entry.id == token.id)
            self->m_madeLast.reset();
    }
    self->relayout();
}

double ApiTokensSection::layOut(double width, QPainter* p)
{
    const theme::TextScale scale = theme::textScaleOf(this);
    const QFont text = cardFont(scale.px(12));
    const QColor muted = theme::color(m_colors.textMuted);
    // The labels are widgets, so only the placing pass may move, show or hide them. A measure may
    // run at another width, and changing them during a paint would ask for yet another paint.
    const bool place = placing();
    View self(this);
    double y = 0;
    // Each path that does not draw the token box has to call this, or labels from an earlier
    // layout would stay on top of the painted text.
    auto hideLabels = [&] {
        if (place) {
            m_tokenText->hide();
            m_exampleText->hide();
        }
    };
    // Asked before the sign-in, so that without a usable service the user is not told to sign in
    // for nothing.
    if (!m_available) {
        hideLabels();
        return paintWrapped(p, QRectF(0, 0, width, 0),
                            s("API tokens need Tavrin's server, which this build could not reach."), text, muted);
    }
    if (!m_signedIn) {
        hideLabels();
        y = heading(p, 0, width, s("PERSONAL API & WEBHOOKS"), m_colors, scale) + 6;
        return y + paintWrapped(p, QRectF(0, y, width, 0),
                                s("Sign in above to create personal API tokens for Zapier, Shortcuts, scripts, or "
                                  "external automations."),
                                text, muted);
    }
    y = heading(p, 0, width, s("SEND TASKS IN FROM ANYWHERE"), m_colors, scale) + 6;
    y += paintWrapped(p, QRectF(0, y, width, 0),
                      s("A token lets Zapier, iOS Shortcuts, a script or anything else that can send a web request put "
                        "a task in your tray. It arrives the next time Tavrin is open. A task that names a time goes "
                        "straight on the timeline."),
                      text, muted);
    const QString base = net::OnlineAddresses::current().webApi;
    const ControlFonts fonts = controlFonts(scale);

    if (m_madeLast) {
        y += 12;
        // The box has a margin of 14 px on either side.
        const double inner = width - 28;
        const QFont strong = cardFont(scale.px(12.5), QFont::DemiBold);
        const QFont mono = monoFont(scale.px(12.5));
        const QFont monoSmall = monoFont(scale.px(11));
        const QString tokenText = m_madeLast->token;
        // The example on show carries a placeholder, whereas "Copy example" puts in the real token
        // so that the command works when pasted.
        const QString exampleText = example(base, s("tq_\u2026"));
        // The three heights are measured without a painter first, because the frame is painted
        // before its contents and has to know its full height.
        const double noteH = paintWrapped(nullptr, QRectF(0, 0, inner, 0),
                                          s("Copy it now. It will not be shown again: the server keeps only a "
                                            "scrambled version of it."),
                                          strong, {});
        const double tokenH = paintWrapped(nullptr, QRectF(0, 0, inner, 0), tokenText, mono, {}) + 4;
        const double exampleH = paintWrapped(nullptr, QRectF(0, 0, inner, 0), exampleText, monoSmall, {}) + 4;
        // Follows the steps of iy below, with 30 for one row of buttons; change the two together.
        // With a note of 32, a token of 20 and an example of 64 the box is 202 px high.
        const double boxH = 14 + noteH + 8 + tokenH + 10 + 30 + 10 + exampleH + 14;
        const QRectF box(0, y, width, boxH);
        if (p) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(theme::color(m_colors.accent), 1));
            p->setBrush(theme::color(m_colors.background));
            p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p->restore();
        }
        double iy = y + 14;
        iy += paintWrapped(p, QRectF(14, iy, inner, 0),
                           s("Copy it now. It will not be shown again: the server keeps only a scrambled version of it."),
                           strong, theme::color(m_colors.text));
        iy += 8;
        if (place) {
            m_tokenText->setFont(mono);
            m_tokenText->setStyleSheet(s("color: %1;").arg(theme::color(m_colors.text).name()));
            m_tokenText->setText(tokenText);
            // Rounds outwards to whole pixels, so a fractional position does not cut off the edge
            // of the text.
            m_tokenText->setGeometry(QRectF(14, iy, inner, tokenH).toAlignedRect());
            m_tokenText->show();
        }
        iy += tokenH + 10;
        // buttonRowAt starts at x 0, so the painter is moved by the box's margin here and the hit
        // rectangles by the same 14 px below. If the two differed, the buttons would not answer
        // where they are seen.
        if (p) {
            p->save();
            p->translate(14, 0);
        }
        iy = buttonRowAt(p,
                       {{Glyph::contentCopy, s("Copy token"), [tokenText] { toClipboard(tokenText); }},
                        {Glyph::terminal, s("Copy example"),
                         [base, tokenText] { toClipboard(example(base, tokenText)); }}},
                       inner, iy, m_colors, fonts,
                       [&](const Btn& b, const QRectF& r) { addHit(b.label, r.translated(14, 0), b.action); });
        if (p)
            p->restore();
        iy += 10;
        if (place) {
            m_exampleText->setFont(monoSmall);
            m_exampleText->setStyleSheet(s("color: %1;").arg(muted.name()));
            m_exampleText->setText(exampleText);
            m_exampleText->setGeometry(QRectF(14, iy, inner, exampleH).toAlignedRect());
            m_exampleText->show();
        }
        y += boxH;
    } else {
        hideLabels();
    }

    // "YOUR TOKENS" and "New token".
    y += 14;
    const double headH = heading(p, y, width, s("YOUR TOKENS"), m_colors, scale);
    // Also false while the list is being read, so that a new entry is not overwritten by the list
    // arriving after it.
    const bool enabled = !m_loading && !m_making;
    const QFont link = cardFont(scale.px(12.5), QFont::Medium);
    const double linkW = QFontMetricsF(link).horizontalAdvance(s("New token")) + 26;
    // Centred on the heading's line and set against the right edge. With a heading 16 px high the
    // link reaches 5 px above y, which the 14 px gap before it has room for.
    const QRectF newToken(width - linkW, y + headH / 2 - 13, linkW, 26);
    if (p) {
        p->save();
        if (!enabled)
            p->setOpacity(0.4);
        paintGlyph(*p, QRectF(newToken.left(), newToken.center().y() - 8, 16, 16), card_glyph::add,
                   theme::color(m_colors.accent));
        p->setFont(link);
        p->setPen(theme::color(m_colors.accent));
        p->drawText(newToken.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, s("New token"));
        p->restore();
    }
    addHit(s("New token"), newToken,
           enabled ? std::function<void()>([self] {
               if (shown(self))
                   fireAndLog(s("making an API token"), _make(self));
           })
                   : std::function<void()>());
    // The link may be taller than the heading, so the next line starts below the taller of the
    // two.
    y += std::max(headH, 26.0) + 6;

    if (m_loading) {
        if (p) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(theme::color(m_colors.accent), 2));
            // Qt counts arcs in sixteenths of a degree: this one starts at twelve o'clock and goes
            // three quarters round, anticlockwise.
            p->drawArc(QRectF(2, y + 2, 16, 16), 90 * 16, 270 * 16);
            p->restore();
        }
        y += 22;
    } else if (m_tokens && m_tokens->isEmpty()) {
        y += paintWrapped(p, QRectF(0, y, width, 0), s("None yet."), text, muted);
    } else if (m_tokens) {
        // Read once, so that the rows all measure their "Last used" from the same moment.
        const DateTime now = Clock::current().now();
        const QFont name = cardFont(scale.px(12.5), QFont::DemiBold);
        const QFont small = cardFont(scale.px(11));
        // The const view keeps the loop from detaching the shared QList and copying it.
        for (const models::ApiToken& token : std::as_const(*m_tokens)) {
            const double h = 38;
            const QString used = token.lastUsedAt ? s("Last used ") + _ago(*token.lastUsedAt, now) : s("Not used yet");
            const double revokeW = QFontMetricsF(link).horizontalAdvance(s("Revoke")) + 12;
            // Centres the 26 px target in the 38 px row. The texts start at 26 and are
            // revoke.left() - 32 wide, which leaves 6 px before it.
            const QRectF revoke(width - revokeW, y + (h - 26) / 2, revokeW, 26);
            if (p) {
                paintGlyph(*p, QRectF(0, y + h / 2 - 8, 16, 16), card_glyph::key, muted);
                p->setFont(name);
                p->setPen(theme::color(m_colors.text));
                p->drawText(QRectF(26, y + 2, revoke.left() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter,
                            elidedTo(token.label, name, revoke.left() - 32));
                p->setFont(small);
                p->setPen(theme::color(m_colors.textFaint));
                p->drawText(QRectF(26, y + 20, revoke.left() - 32, 16), Qt::AlignLeft | Qt::AlignVCenter, used);
                p->setFont(link);
                p->setPen(theme::color(m_colors.danger));
                p->drawText(revoke, Qt::AlignCenter, s("Revoke"));
            }
            const models::ApiToken entry = token;
            // The key uses the id, since labels need not be unique. The callback holds a copy of
            // the entry, because the list may be replaced before the tap.
            addHit(s("Revoke/") + token.id, revoke, [self, entry] {
                if (shown(self))
                    fireAndLog(s("revoking an API token"), _revoke(self, entry));
            });
            y += h;
        }
    }
    // Stands outside the list's branches, so a message shows even when no list could be read at
    // all.
    if (m_error) {
        y += 6;
        y += paintWrapped(p, QRectF(0, y, width, 0), *m_error, text, theme::color(m_colors.danger));
    }

    y += 14;
    y += heading(p, y, width, s("WHAT A TASK CAN CARRY"), m_colors, scale) + 6;
    // Built from the same base as the curl example, so both name the same server.
    y += paintWrapped(p, QRectF(0, y, width, 0),
                      s("POST ") + base +
                          s("/v1/tasks with a JSON body: \"title\" (required), \"notes\", \"start\" (ISO 8601, e.g. "
                            "2026-09-22T09:00:00+05:45), \"minutes\" (1 to 1440) and \"tags\" (a list). GET /v1/me "
                            "checks a token works. Sixty requests a minute per token."),
                      text, muted);
    return y;
}

// ---- the card ----

QWidget* makeIntegrationsCard(QWidget* parent)
{
    // The rows are made as children of body, so they go when it goes. The introduction is fixed
    // text and therefore a plain ControlColumn.
    return stackedCard(parent, s("IntegrationsCard"), [](QWidget* body) -> QList<QWidget*> {
        auto* intro = new ControlColumn(body);
        intro->setRows({Label{s("LOCAL MCP")}, Paragraph{s("Connect local AI tools directly on this device.")}});
        return {intro, new McpSection(body), dividerRow(body), new ApiTokensSection(body)};
    });
}

void registerIntegrationsCard()
{
    // Passes only the builder's address; no widget is made at this point.
    setSettingsCardBody(SettingsCard::integrations, &makeIntegrationsCard);
}

} // namespace tavrin::widgets::settings

#include "integrations_card.moc"
