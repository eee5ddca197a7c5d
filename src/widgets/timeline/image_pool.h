#pragma once

// Images of block sprites handed back for reuse, so that painting every
// block afresh (a zoom, a change of look) reuses memory already touched
// instead of asking the allocator, and the kernel, for new pages.

#include <QHash>
#include <QImage>
#include <QList>

namespace tavrin::widgets {

class ImagePool {
public:
    explicit ImagePool(qint64 budgetBytes) : m_budget(budgetBytes) {}

    // A premultiplied image of exactly `size`; what it holds is undefined.
    QImage take(QSize size);
    // Keeps the image for a later take, while the pool is within budget.
    void give(QImage&& image);
    void clear();
    qint64 bytes() const { return m_bytes; }

private:
    static quint64 keyOf(QSize size) { return (quint64(quint32(size.width())) << 32) | quint32(size.height()); }

    qint64 m_budget;
    qint64 m_bytes = 0;
    QHash<quint64, QList<QImage>> m_free;
};

} // namespace tavrin::widgets
