/*
 * Shows a collection's public form, or the page that creates one, and carries the user's actions
 * to the web API. The constructor builds three stacked pages, then starts load(), which looks for
 * a form whose target is this collection. The actions that call the API are coroutines of one
 * shape: check the state, mark the dialog busy, await the answer, check that the dialog is still
 * there, store the result. Each of them leaves the drawing to refresh(), which derives the widgets
 * from the loading, busy, error and form members. The question list is the exception, redrawn by
 * rebuildQuestions().
 */
#include "widgets/inspector/collection_form_dialog.h"

#include "data/tables.h"
#include "state/online/web_api.h"
#include "widgets/common/open_link.h"
#include "widgets/common/snack_bar.h"
#include "widgets/views/trash_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin::widgets::inspector {

using models::FormFieldKind;
using models::FormFieldSpec;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Used for the suggested title and again when publishing, so a title of only spaces goes out as
// "Untitled form".
QString untitled(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? s("Untitled form") : t;
}

// Null once the container is disposed. Callers then skip the request, and their result keeps its
// starting value, which they handle like a failed call.
std::shared_ptr<state::TavrinApi> apiOf(const ProviderContainer& c)
{
    return c.isDisposed() ? nullptr : const_cast<ProviderContainer&>(c).read(state::tavrinApiProvider);
}

} // namespace

QString formKindLabel(FormFieldKind kind)
{
    switch (kind) {
    case FormFieldKind::text: return s("Short answer");
    case FormFieldKind::longText: return s("Long answer");
    case FormFieldKind::number: return s("Number");
    case FormFieldKind::email: return s("Email");
    case FormFieldKind::date: return s("Date");
    case FormFieldKind::choice: return s("Pick one");
    case FormFieldKind::yesNo: return s("Yes or no");
    }
    // Reached only by a value outside the enumerators, which falls back to the text label.
    return s("Short answer");
}

// Fields "Name" and "Email" give "2 questions: Name, Email".
QString formQuestionsText(const QList<FormFieldSpec>& fields)
{
    QStringList names;
    for (const FormFieldSpec& f : fields)
        names.append(f.name);
    return QString::number(fields.size()) + s(" questions: ") + names.join(s(", "));
}

CollectionFormDialog::CollectionFormDialog(const data::TaskBlock& collection, const QStringList& columns,
                                           const models::PropertySchema& schema, QWidget* parent)
    : DialogFrame(parent), m_target(collection.id), m_fields(FormFieldSpec::forCollection(columns, schema))
{
    setObjectName(s("CollectionFormDialog"));
    const auto& c = m_look.colors;
    const QString text = s("color: %1;").arg(theme::color(c.text).name());
    const QString mutedText = s("color: %1; font-size: 12px;").arg(theme::color(c.textMuted).name());
    const QString fieldStyle = s("background: %1; border: 1px solid %2; border-radius: 8px; color: %3; padding: 6px 8px;")
                                   .arg(theme::color(c.surface).name(), theme::color(c.border).name(),
                                        theme::color(c.text).name());
    // Plain text keeps markup-like characters in a string as typed. The dialog is only the first
    // parent: adding the label to a page's layout moves it to that page.
    const auto label = [this](const QString& t, const QString& style) {
        auto* l = new QLabel(t, this);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setStyleSheet(style);
        return l;
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    auto* heading = label(s("Share as a form"), text);
    heading->setFont(m_look.font(16, QFont::Bold));
    layout->addWidget(heading);
    layout->addSpacing(10);

    m_views = new QStackedWidget(this);
    m_views->setFixedWidth(440);
    // Loading.
    auto* spinner = new QProgressBar(m_views);
    // An empty range makes Qt draw a moving busy bar instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumHeight(4);
    m_views->addWidget(spinner);
    // Creation.
    auto* create = new QWidget(m_views);
    auto* cl = new QVBoxLayout(create);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(label(s("Make a public link anyone can fill in, no account needed. Each response becomes a row here "
                          "the next time Tavrin is open."),
                        mutedText));
    cl->addWidget(label(s("Form title"), mutedText));
    m_title = new QLineEdit(untitled(collection.title), create);
    m_title->setObjectName(s("FormTitle"));
    m_title->setStyleSheet(s("QLineEdit { %1 }").arg(fieldStyle));
    cl->addWidget(m_title);
    cl->addWidget(label(s("A line under the title (optional)"), mutedText));
    m_intro = new QPlainTextEdit(create);
    m_intro->setObjectName(s("FormIntro"));
    m_intro->setStyleSheet(s("QPlainTextEdit { %1 }").arg(fieldStyle));
    // Room for three lines plus 20 pixels: a line spacing of 16 gives 68.
    m_intro->setFixedHeight(QFontMetrics(m_intro->font()).lineSpacing() * 3 + 20);
    cl->addWidget(m_intro);
    cl->addSpacing(6);
    cl->addWidget(label(s("QUESTIONS, FROM YOUR COLUMNS"), mutedText));
    m_questions = new QVBoxLayout;
    cl->addLayout(m_questions);
    m_views->addWidget(create);
    // Form.
    auto* formView = new QWidget(m_views);
    auto* fl = new QVBoxLayout(formView);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(label(s("Anyone with this link can fill it in. Each response becomes a row here the next time Tavrin is "
                          "open. Nothing else in your planner is visible to them."),
                        mutedText));
    auto* linkFrame = new QFrame(formView);
    linkFrame->setStyleSheet(s("QFrame { border: 1px solid %1; border-radius: 8px; }").arg(theme::color(c.border).name()));
    auto* ll = new QHBoxLayout(linkFrame);
    // QLabel is itself a QFrame, so the frame's style rule would also draw a border around the
    // address without this override.
    m_address = label(QString(), text + s(" border: none;"));
    m_address->setWordWrap(false);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ll->addWidget(m_address, 1);
    auto* copy = new QToolButton(linkFrame);
    copy->setObjectName(s("CopyLink"));
    copy->setText(s("Copy"));
    copy->setToolTip(s("Copy link"));
    auto* open = new QToolButton(linkFrame);
    open->setObjectName(s("OpenLink"));
    open->setText(s("Open"));
    open->setToolTip(s("Open"));
    ll->addWidget(copy);
    ll->addWidget(open);
    fl->addWidget(linkFrame);
    m_open = new QCheckBox(s("Taking responses"), formView);
    m_open->setStyleSheet(text);
    fl->addWidget(m_open);
    m_openLine = label(QString(), mutedText);
    fl->addWidget(m_openLine);
    m_questionsLine = label(QString(), mutedText);
    fl->addWidget(m_questionsLine);
    m_views->addWidget(formView);
    layout->addWidget(m_views);

    m_errorLine = label(QString(), s("color: %1; font-size: 12px;").arg(theme::color(c.danger).name()));
    layout->addWidget(m_errorLine);
    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    m_delete = new QPushButton(s("Delete form"), this);
    m_delete->setStyleSheet(views::flatButtonStyle(c.danger));
    m_done = new QPushButton(s("Done"), this);
    m_done->setStyleSheet(views::flatButtonStyle(c.textMuted));
    m_publish = new QPushButton(s("Publish form"), this);
    m_publish->setStyleSheet(views::flatButtonStyle(c.accent));
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(m_done);
    buttons->addWidget(m_publish);
    layout->addLayout(buttons);

    // The button handlers go through a guarded pointer, which reads as null once the dialog is
    // destroyed.
    QPointer<CollectionFormDialog> self(this);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_publish, &QPushButton::clicked, this, [self] {
        if (self)
            fireAndLog(s("publishing a form"), self->publish());
    });
    connect(m_delete, &QPushButton::clicked, this, [self] {
        if (self)
            fireAndLog(s("deleting a form"), self->deleteForm());
    });
    connect(m_open, &QCheckBox::toggled, this, [self](bool on) {
        if (self)
            fireAndLog(s("opening or closing a form"), self->setOpen(on));
    });
    connect(copy, &QToolButton::clicked, this, [this] { copyLink(); });
    connect(open, &QToolButton::clicked, this, [this] {
        if (m_form)
            openLink(this, m_form->url);
    });
    rebuildQuestions();
    // The widgets must all exist by now, because refresh() writes to them. The request starts
    // last, as load() ends in refresh() too.
    refresh();
    fireAndLog(s("loading the forms"), load());
}

// Asked after an await, so that an answer arriving once the dialog is closed is dropped.
bool CollectionFormDialog::shown() const
{
    return isVisible();
}

QString CollectionFormDialog::questionsLine() const
{
    return m_form ? formQuestionsText(m_form->fields) : QString();
}

// Index 0 is refused along with those out of range, matching the disabled first box: with three
// fields only 1 and 2 can change. The boxes are then rebuilt, since the label also says
// "required".
void CollectionFormDialog::setRequired(qsizetype index, bool required)
{
    if (index <= 0 || index >= m_fields.size())
        return;
    m_fields[index] = m_fields[index].copyWith(required);
    rebuildQuestions();
}

void CollectionFormDialog::rebuildQuestions()
{
    // takeAt() hands over the layout item but deletes neither it nor its widget, so both are
    // deleted here. Otherwise the old boxes would stay on the page.
    while (QLayoutItem* item = m_questions->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& c = m_look.colors;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const FormFieldSpec& f = m_fields[i];
        auto* box = new QCheckBox(f.name + s("\n") + formKindLabel(f.kind) + (f.required ? s(" \u00b7 required") : QString()));
        box->setObjectName(s("question-") + QString::number(i));
        // Set before the signal is connected, so filling in the box doesn't count as a user's
        // toggle.
        box->setChecked(f.required);
        box->setEnabled(i > 0);
        box->setStyleSheet(s("color: %1;").arg(theme::color(c.text).name()));
        // The box that sends this signal is deleted by the rebuild, hence the queued call. Naming
        // the dialog as the receiver drops a call still waiting when the dialog is destroyed.
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            // After the toggle's own handling: the list is rebuilt.
            QMetaObject::invokeMethod(this, [this, i, on] { setRequired(i, on); }, Qt::QueuedConnection);
        });
        m_questions->addWidget(box);
    }
}

// Must run after a change to the loading, busy, error or form members, as nothing else brings the
// widgets in line with them.
void CollectionFormDialog::refresh()
{
    // The numbers follow the order in which the pages were added: 0 the progress bar, 1 creation,
    // 2 the link. Loading wins over the other two.
    m_views->setCurrentIndex(m_loading ? 0 : (m_form ? 2 : 1));
    if (m_form) {
        m_address->setText(m_form->url);
        // Without the blocker, setting the switch here would emit toggled and send the user's own
        // handler off to change the form on the server.
        const QSignalBlocker block(m_open);
        m_open->setChecked(m_form->open);
        m_openLine->setText(m_form->open ? s("The link works.") : s("The link says the form is closed."));
        m_questionsLine->setText(formQuestionsText(m_form->fields));
    }
    m_open->setEnabled(!m_busy);
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));
    m_delete->setVisible(m_form.has_value());
    m_delete->setEnabled(!m_busy);
    m_publish->setVisible(!m_form && !m_loading);
    m_publish->setEnabled(!m_busy);
    m_publish->setText(m_busy ? s("Publishing\u2026") : s("Publish form"));
    adjustSize();
}

Task<void> CollectionFormDialog::load()
{
    QPointer<CollectionFormDialog> self(this);
    const auto api = apiOf(container());
    // The optional separates a failed request from an empty list: no value shows the error, while
    // an empty list just leads to the creation page.
    std::optional<QList<models::ApiForm>> forms;
    if (api)
        forms = co_await api->forms();
    // The dialog may have been destroyed during the await, so no member is touched before this
    // check. It doesn't ask shown(), because loading starts in the constructor, before the dialog
    // is on screen.
    if (!self)
        co_return;
    m_loading = false;
    if (!forms) {
        m_error = s("Couldn't reach Tavrin's server. Check you're signed in and online.");
    } else {
        for (const models::ApiForm& f : *forms) {
            // The first match is taken and later ones are ignored. With no match m_form stays
            // empty, and refresh() offers to publish.
            if (f.target == m_target) {
                m_form = f;
                break;
            }
        }
    }
    refresh();
}

Task<void> CollectionFormDialog::publish()
{
    QPointer<CollectionFormDialog> self(this);
    // A second click during a request ends here, as does one made when a form already exists.
    if (m_busy || m_form)
        co_return;
    const auto api = apiOf(container());
    // Set before the await, so other actions see the dialog as busy while the request runs.
    m_busy = true;
    m_error.reset();
    refresh();
    std::optional<models::ApiForm> made;
    if (api)
        made = co_await api->createForm(m_fields, m_intro->toPlainText().trimmed(), m_target, untitled(m_title->text()));
    if (!self || !self->shown())
        co_return;
    // On failure m_form stays empty, so the creation page remains with the typed title and intro,
    // now with the error below.
    m_busy = false;
    if (made)
        m_form = made;
    else
        m_error = s("That didn't publish. Check you're signed in and online.");
    refresh();
}

Task<void> CollectionFormDialog::setOpen(bool open)
{
    QPointer<CollectionFormDialog> self(this);
    // The user's click has already moved the switch. When a form exists, refresh() moves it back
    // to the stored state.
    if (!m_form || m_busy) {
        refresh();
        co_return;
    }
    const auto api = apiOf(container());
    m_busy = true;
    // m_form is still unchanged, so this also returns the switch to its old position until the
    // server answers. Turning an open form off shows it on and disabled, and it goes off once the
    // changed form arrives.
    refresh();
    std::optional<models::ApiForm> changed;
    if (api)
        changed = co_await api->setFormOpen(m_form->id, open);
    if (!self || !self->shown())
        co_return;
    m_busy = false;
    if (changed)
        m_form = changed;
    // A failure leaves the form and the switch as they were.
    refresh();
}

Task<void> CollectionFormDialog::deleteForm()
{
    QPointer<CollectionFormDialog> self(this);
    if (!m_form || m_busy)
        co_return;
    auto* ask = new views::ConfirmDialog(s("Delete this form?"),
                                         s("The link stops working at once. Responses already here stay here, as rows."),
                                         s("Delete"), this, s("Keep it"));
    // The question deletes itself on closing, so it isn't used after the await.
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->open();
    const int answer = co_await views::DialogAnswer(ask);
    // Checked again because the dialog or the form may have gone while the question was open. Busy
    // is set only after this, so "Keep it" has nothing to undo.
    if (answer != QDialog::Accepted || !self || !self->shown() || !m_form)
        co_return;
    const auto api = apiOf(container());
    m_busy = true;
    refresh();
    bool gone = false;
    if (api)
        gone = co_await api->deleteForm(m_form->id);
    if (!self || !self->shown())
        co_return;
    m_busy = false;
    // Without a form refresh() returns to the creation page, where the title, intro and required
    // marks are still as they were, ready to publish again.
    if (gone)
        m_form.reset();
    refresh();
}

void CollectionFormDialog::copyLink()
{
    // m_form holds the link, so without a form the clipboard keeps its content and no message
    // appears.
    if (!m_form)
        return;
    QApplication::clipboard()->setText(m_form->url);
    showSnackBar(this, s("Form link copied"), 4000);
}

} // namespace tavrin::widgets::inspector
