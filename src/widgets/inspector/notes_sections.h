#pragma once

// The inspector's small note sections: the custom fields row at the top of
// the task page, the links both ways under the notes, and the history
// pocket at the end of every page. Each is painted; only the fields' value
// boxes are text fields.

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_records.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/inspector_sections.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

class QLineEdit;

namespace tavrin::widgets::inspector {

// Puts the notes, properties, links and history makers in their places.
void registerNotesSections();

// True when the trimmed text reads as a number ("12.5", not "12.5 kg").
bool readsAsNumber(const QString& value);

class PropertiesRow : public SectionView {
    Q_OBJECT
public:
    PropertiesRow(const SectionContext& context, QWidget* parent = nullptr);
    ~PropertiesRow() override;

    void setContext(const SectionContext& context) override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    QStringList names() const;
    QLineEdit* valueField(const QString& name) const;
    bool tabular(const QString& name) const;
    QRectF closeRect(const QString& name) const;
    bool showsLabel() const { return !m_rows.isEmpty(); }
    // Enter in the row's field, as the key would.
    void commit(const QString& name);
    void remove(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QString name;
        QLineEdit* field = nullptr;
        QString taken; // the value the field last took, trimmed
        bool tabular = false;
    };
    void layOut();
    int rowIndex(const QString& name) const;
    void watchOutside(bool on);

    SectionContext m_context;
    WidgetRef m_ref{this};
    theme::TavrixColors m_colors;
    QList<Row> m_rows;
    bool m_watchingOutside = false;
};

class LinksSection : public SectionView {
    Q_OBJECT
public:
    LinksSection(const SectionContext& context, QWidget* parent = nullptr);

    void setContext(const SectionContext& context) override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    const QList<data::TaskBlock>& outgoing() const { return m_out; }
    const QList<data::TaskBlock>& incoming() const { return m_in; }
    // Row i of the outgoing list, then of the incoming one; and the chip.
    QRectF rowRect(bool incoming, int row) const;
    QRectF graphChipRect() const;
    void tapRow(bool incoming, int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();

    SectionContext m_context;
    WidgetRef m_ref{this};
    theme::TavrixColors m_colors;
    QList<data::TaskBlock> m_out;
    QList<data::TaskBlock> m_in;
};

// The label of an event type, as the log shows it before lowering.
QString historyLabel(models::HistoryEventType type);

class HistoryPocket : public SectionView {
    Q_OBJECT
public:
    HistoryPocket(const SectionContext& context, QWidget* parent = nullptr);

    void setContext(const SectionContext& context) override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // "HISTORY" and then the count or "empty".
    QString lineText() const;
    // The open log's lines, newest first, as drawn; or the empty text.
    QStringList logLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SectionContext m_context;
    WidgetRef m_ref{this};
    theme::TavrixColors m_colors;
    QList<models::HistoryEvent> m_events; // oldest first, as stored
    bool m_open = false;
};

} // namespace tavrin::widgets::inspector
