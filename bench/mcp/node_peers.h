#pragma once
// Where the SDK client under node lives for the MCP benchmarks, and why it
// cannot be used when it cannot.

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace tavrin::bench {

inline QString nodePeersDir()
{
    if (const QByteArray env = qgetenv("TAVRIN_PEERS_DIR"); !env.isEmpty())
        return QString::fromLocal8Bit(env) + QStringLiteral("/node");
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../../tests/peers/node"));
}

// Empty when node and the npm MCP SDK are there.
inline QString nodeProblem()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is missing (scripts/setup installs it)");
    if (!QFileInfo::exists(nodePeersDir() + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        return QStringLiteral("the npm MCP SDK is missing in tests/peers/node (scripts/setup installs it)");
    return {};
}

} // namespace tavrin::bench
