#pragma once

// The "Integrations (MCP & API)" card: the local MCP server's switch with
// its address, its key and a ready-made client configuration; and the
// personal API tokens of the online service.

#include "mcp/mcp_controller.h"
#include "models/online/web_api_records.h"
#include "platform/base/async.h"
#include "platform/time/date_time.h"
#include "widgets/settings/clock_settings_rows.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class QLabel;

namespace tavrin::widgets::settings {

// The client configuration "Copy MCP JSON" puts on the clipboard: two-space
// indentation, no line break after the last brace.
QString mcpClientConfig(const QString& address, const QString& key);

class McpSection : public ClockRows {
    Q_OBJECT

public:
    static constexpr int kCopiedNoticeMs = 3000;
    static constexpr int kRowNoticeMs = 4000;

    explicit McpSection(QWidget* parent = nullptr);
    const mcp::McpStatus& status() const { return m_status; }
    // What a copy row shows: the value, or 24 bullets while a secret row is
    // hidden.
    QString shownValue(const QString& label) const;

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    void copy(const QString& label, const QString& value);

    mcp::McpStatus m_status;
    // The copy rows shown in the clear (the Key's eye).
    QSet<QString> m_revealed;
};

class ApiTokensSection : public ClockRows {
    Q_OBJECT

public:
    explicit ApiTokensSection(QWidget* parent = nullptr);
    ~ApiTokensSection() override;

    // "just now", "N min ago", "N h ago", "yesterday", "N days ago".
    static QString _ago(const DateTime& then, const DateTime& now);
    // The four-line curl command for that token against the web API's base.
    static QString example(const QString& base, const QString& token);

    const std::optional<QList<models::ApiToken>>& tokens() const { return m_tokens; }
    bool loading() const { return m_loading; }
    bool making() const { return m_making; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<models::MintedToken>& madeLast() const { return m_madeLast; }

    // The steps, as the buttons run them; `label` stands for the dialog's
    // answer (none: cancelled).
    void makeNamed(std::optional<QString> label);
    void revokeConfirmed(models::ApiToken token, bool yes);

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    using View = QPointer<ApiTokensSection>;
    static Task<void> _load(View self);
    static Task<void> _make(View self);
    static Task<void> _makeNamed(View self, std::optional<QString> label);
    static Task<void> _revoke(View self, models::ApiToken token);
    static Task<void> _revokeConfirmed(View self, models::ApiToken token, bool yes);

    bool m_available = false;
    bool m_signedIn = false;
    bool m_started = false;
    std::optional<QList<models::ApiToken>> m_tokens;
    bool m_loading = true;
    bool m_making = false;
    std::optional<QString> m_error;
    std::optional<models::MintedToken> m_madeLast;
    QLabel* m_tokenText = nullptr;
    QLabel* m_exampleText = nullptr;
};

QWidget* makeIntegrationsCard(QWidget* parent);
void registerIntegrationsCard();

} // namespace tavrin::widgets::settings
