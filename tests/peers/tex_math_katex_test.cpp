// Every formula our math layout accepts is one KaTeX accepts too, so an
// equation written here renders wherever TeX math is read.
#include "platform/docs/tex_math.h"

#include "support/tex_corpus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::docs;

namespace {

// The folder comes from the build as a string literal and is joined to "/node" at compile time.
const QString kNodePeers = QStringLiteral(TAVRIN_PEERS_DIR "/node");

// The sources KaTeX refuses among these.
QJsonArray refusedByKatex(const QStringList& sources)
{
    // The sources go to the Node script as a JSON file, which spares the backslashes any quoting
    // on a command line, and the refused ones come back as a JSON array. Output that does not
    // parse gives an empty array, the same as no refusals, so the exit code is checked too.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sources.json"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonArray::fromStringList(sources)).toJson());
    f.close();
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    EXPECT_FALSE(node.isEmpty()) << "node is missing: run scripts/setup";
    QProcess p;
    p.start(node, {kNodePeers + QStringLiteral("/katex_check.mjs"), path});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

TEST(TexMathKatex, WhatWeAcceptKatexAcceptsToo)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/share/nodejs/katex/package.json")))
        << "katex is missing: run scripts/setup";
    QStringList accepted = {QStringLiteral("E = mc^2"), QStringLiteral("\\frac{1}{2}"), QStringLiteral("\\sqrt[3]{x}"),
                            QStringLiteral("\\sum_{i=1}^n i")};
    tavrin::test::TexCorpus corpus(75);
    // Only formulas within the length limit that our own check passes are kept; the claim is one
    // way, so what we refuse is not asked of KaTeX.
    for (int k = 0; k < 500; ++k) {
        const QString source = corpus.formula();
        if (source.size() <= kTexMathMaxLength && !texMathSyntaxError(source))
            accepted.append(source);
    }
    // Keeps the test from passing on an almost empty list: with the four fixed formulas, at least
    // 447 of the 500 generated ones must be accepted.
    ASSERT_GT(accepted.size(), 450);
    // Each refusal is reported as a failure of its own, so one run shows them all.
    for (const auto& refused : refusedByKatex(accepted)) {
        const QJsonObject r = refused.toObject();
        ADD_FAILURE() << r[QStringLiteral("source")].toString().toStdString() << ": "
                      << r[QStringLiteral("message")].toString().toStdString();
    }

    // The checker itself refuses what is no TeX.
    const QStringList broken = {QStringLiteral("\\foo"), QStringLiteral("x^{2"), QStringLiteral("\\frac{a}")};
    // Without this, a script that refused nothing would pass the loop above.
    EXPECT_EQ(refusedByKatex(broken).size(), broken.size());
    for (const QString& source : broken)
        EXPECT_TRUE(texMathSyntaxError(source)) << source.toStdString();
}

} // namespace
