#pragma once

// Reads PDF files that the tests write with tools nobody here wrote: qpdf,
// poppler's pdfinfo, pdffonts, pdftotext and pdftoppm, and python3-pypdf.
// A missing tool fails the test and names the package (scripts/setup
// installs them all).

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::test {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ToolRun runTool(const QString& program, const QStringList& args)
{
    ToolRun run;
    if (QStandardPaths::findExecutable(program).isEmpty() && !QFile::exists(program)) {
        ADD_FAILURE() << program.toStdString() << " is missing: scripts/setup installs it";
        run.err = QStringLiteral("missing");
        return run;
    }
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The pypdf of Debian lives with the system interpreter.
inline ToolRun runPypdf(const QString& script, const QString& path)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    const ToolRun probe = runTool(python, {QStringLiteral("-c"), QStringLiteral("import pypdf")});
    if (probe.exitCode != 0) {
        ADD_FAILURE() << "python3-pypdf is missing: scripts/setup installs it (" << probe.err.toStdString() << ")";
        return probe;
    }
    return runTool(python, {QStringLiteral("-c"), QStringLiteral("import sys, pypdf\nr = pypdf.PdfReader(sys.argv[1])\n") + script, path});
}

// One written PDF and what the tools read from it. Every file is checked
// by qpdf as it is written.
class PdfFile {
public:
    explicit PdfFile(const QByteArray& bytes)
    {
        m_path = m_dir.filePath(QStringLiteral("doc.pdf"));
        {
            QFile f(m_path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        expectValid();
    }

    QString path() const { return m_path; }

    // qpdf --check passes (exit 0, no warnings).
    void expectValid() const
    {
        const ToolRun run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), m_path});
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("No syntax or stream encoding errors"))) << run.out.toStdString();
    }

    QString info() const { return runTool(QStringLiteral("pdfinfo"), {m_path}).out; }

    int pageCount() const
    {
        for (const QString& line : info().split(u'\n')) {
            if (line.startsWith(QStringLiteral("Pages:")))
                return line.mid(6).trimmed().toInt();
        }
        return -1;
    }

    // "595.276 x 841.89" for each page.
    QStringList pageSizes() const
    {
        const ToolRun run = runTool(QStringLiteral("pdfinfo"),
                                    {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                     QString::number(pageCount()), m_path});
        QStringList sizes;
        for (const QString& line : run.out.split(u'\n')) {
            if (line.startsWith(QStringLiteral("Page")) && line.contains(QStringLiteral(" size:"))) {
                QString value = line.section(u':', 1).trimmed();
                sizes.append(value.section(QStringLiteral(" pts"), 0, 0));
            }
        }
        return sizes;
    }

    // Each font: name, type, embedded ("yes"/"no").
    struct Font {
        QString name, type, embedded;
    };
    QList<Font> fonts() const
    {
        const ToolRun run = runTool(QStringLiteral("pdffonts"), {m_path});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QList<Font> out;
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const QStringList cols = lines[i].simplified().split(u' ');
            // name, type (may hold blanks), encoding, emb, sub, uni, object id (two numbers)
            if (cols.size() >= 8)
                out.append({cols[0], cols.mid(1, cols.size() - 7).join(u' '), cols[cols.size() - 5]});
        }
        return out;
    }

    // pdftotext of all pages, or of one (1-based); with layout, the lines
    // keep their columns (pdftotext -layout).
    QString text(int page = 0, bool layout = false) const
    {
        QStringList args;
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        if (layout)
            args << QStringLiteral("-layout");
        args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << m_path << QStringLiteral("-");
        const ToolRun run = runTool(QStringLiteral("pdftotext"), args);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out;
    }

    // Every word pdftotext -bbox finds: its page (1-based) and its box's
    // top-left corner in points from the page's top-left corner.
    struct Word {
        QString text;
        int page = 0;
        double x = 0, y = 0;
    };
    QList<Word> words() const
    {
        const ToolRun run = runTool(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), m_path,
                                     QStringLiteral("-")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QList<Word> out;
        int page = 0;
        const QRegularExpression word(
            QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
        for (const QString& line : run.out.split(u'\n')) {
            if (line.contains(QStringLiteral("<page ")))
                ++page;
            const QRegularExpressionMatch m = word.match(line);
            if (m.hasMatch())
                out.append({m.captured(3), page, m.captured(1).toDouble(), m.captured(2).toDouble()});
        }
        return out;
    }

    // Top-level outline entries as "title|page" (page 1-based).
    QStringList outline() const
    {
        const ToolRun run = runPypdf(
            QStringLiteral("for o in r.outline:\n"
                           "    if isinstance(o, list):\n"
                           "        print('NESTED')\n"
                           "    else:\n"
                           "        print(o.title + '|' + str(r.get_destination_page_number(o) + 1))\n"),
            m_path);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out.split(u'\n', Qt::SkipEmptyParts);
    }

    // Every stream of the file uncompressed (page contents, field looks),
    // as qpdf writes them in its inspection form.
    QString streams() const
    {
        const QString out = m_dir.filePath(QStringLiteral("qdf.pdf"));
        const ToolRun run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                                             m_path, out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile f(out);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromLatin1(f.readAll());
    }

    // A python3-pypdf script run with the reader r of this file; its output.
    ToolRun pypdf(const QString& script) const { return runPypdf(script, m_path); }

    // A page rendered by pdftoppm at the given resolution.
    QImage render(int page, int dpi = 72) const
    {
        const QString prefix = m_dir.filePath(QStringLiteral("page%1").arg(page));
        const ToolRun run = runTool(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), m_path, prefix});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QImage(prefix + QStringLiteral(".png"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace tavrin::test
