/*
 * Checks the calendar code against two outside iCalendar readers, each run as a child process that
 * prints JSON. In one direction buildIcs writes two blocks to a temporary file and a node script
 * using ical.js reads them back. In the other, python3-icalendar's own sample files go through
 * parseIcs and through a Python snippet, and the start instants are compared. Both directions use
 * runJson to start the child and decode its output. A missing peer fails the test instead of
 * skipping it.
 */
#include "exchange/export_service.h"
#include "exchange/ics_parser.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

const QString kNodePeers = QStringLiteral(TAVRIN_PEERS_DIR "/node");
// The test files that ship with python3-icalendar.
const QString kIcalendarTests = QStringLiteral("/usr/lib/python3/dist-packages/icalendar/tests");

// Uses EXPECT because ASSERT cannot leave a function that returns a value. After a failure the
// caller still gets a document, and output that is not JSON gives a null one whose array() is
// empty.
QJsonDocument runJson(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

TEST(CalendarPeers, IcalJsReadsOurExport)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "node is missing: run scripts/setup";
    ASSERT_TRUE(QFile::exists(kNodePeers + QStringLiteral("/node_modules/ical.js/package.json")))
        << "the npm peers are missing: run scripts/setup";

    data::TaskBlock a;
    a.id = QStringLiteral("a");
    // Longer than the 75 octets iCalendar allows on a line, so the title has to be folded and
    // joined again.
    a.title = QString(80, QLatin1Char('x'));
    // Mixes CRLF and a lone CR with the characters iCalendar escapes in text; the reader must
    // return each break as \n.
    a.description = QStringLiteral("one\r\ntwo; three, \\ four\rfive");
    a.start = DateTime::local(2025, 3, 7, 9, 30);
    a.end = DateTime::local(2025, 3, 7, 10, 30);
    data::TaskBlock b = a;
    b.id = QStringLiteral("b");
    // After "SUMMARY:" (8 octets) the 66 letters end at octet 74, so the four-byte emoji crosses
    // the 75-octet limit. A fold inside it would split the character.
    b.title = QString(66, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("z");
    b.description = QString();
    b.start = DateTime::local(2025, 3, 8, 12);
    b.end = DateTime::local(2025, 3, 8, 12, 45);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.ics"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The later block goes in first, while the rows below are expected with the earlier start
    // first.
    f.write(exchange::ExportService::buildIcs({b, a}).toUtf8());
    f.close();

    const QJsonArray events = runJson(node, {kNodePeers + QStringLiteral("/ical_read.mjs"), path}).array();
    ASSERT_EQ(events.size(), 2);
    const auto row = [&events](int i) {
        QStringList out;
        for (const auto& v : events[i].toArray())
            out.append(v.toString());
        return out;
    };
    EXPECT_EQ(row(0), (QStringList{"a@tavrix", a.title, "one\ntwo; three, \\ four\nfive", "2025-03-07T09:30:00",
                                   "2025-03-07T10:30:00"}));
    EXPECT_EQ(row(1), (QStringList{"b@tavrix", b.title, "", "2025-03-08T12:00:00", "2025-03-08T12:45:00"}));
}

// Accepts IANA ids and also Windows names that map to one, such as "W. Europe Standard Time".
bool knownZone(const QString& name)
{
    const QByteArray id = name.toUtf8();
    return QTimeZone::isTimeZoneIdAvailable(id) || !QTimeZone::windowsIdToDefaultIanaId(id).isEmpty();
}

// Every file parses; each start that python3-icalendar places in a zone we
// know (or in UTC) is the same instant here.
TEST(CalendarPeers, IcalendarTestFilesParseAlike)
{
    const QStringList files = QDir(kIcalendarTests).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 5) << "python3-icalendar is missing: run scripts/setup";
    // Prints one [uid, TZID or null, timestamp or null] row per event. All-day and floating starts
    // have no timestamp. A file Python cannot read prints null and exits with 0, so runJson passes
    // and no rows are compared.
    const QString code = QStringLiteral(
        "import icalendar,sys,json,datetime\n"
        "out=[]\n"
        "try:\n"
        "  cals=icalendar.Calendar.from_ical(open(sys.argv[1],'rb').read(),multiple=True)\n"
        "except Exception:\n"
        "  print('null'); sys.exit(0)\n"
        "for c in cals:\n"
        "  for e in c.subcomponents:\n"
        "    if e.name!='VEVENT' or 'DTSTART' not in e or isinstance(e['DTSTART'],list): continue\n"
        "    try: d=e.decoded('DTSTART')\n"
        "    except Exception: continue\n"
        "    aware=isinstance(d,datetime.datetime) and d.tzinfo is not None\n"
        "    out.append([str(e.get('UID','')),e['DTSTART'].params.get('TZID'),d.timestamp() if aware else None])\n"
        "print(json.dumps(out))\n");
    int compared = 0;
    for (const QString& name : files) {
        QFile f(kIcalendarTests + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const auto ours = exchange::parseIcs(QString::fromUtf8(f.readAll()));
        // Only a uid we hold exactly once is compared: a repeated one would be ambiguous, and a
        // count of 0 means we have no such event. This also guarantees that find_if below finds
        // its event.
        QHash<QString, int> uses;
        for (const auto& ev : ours.events)
            ++uses[ev.uid];
        const QJsonDocument theirs =
            runJson(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code, f.fileName()});
        for (const auto& v : theirs.array()) {
            const QJsonArray e = v.toArray();
            const QString uid = e[0].toString();
            if (e[2].isNull() || uid.isEmpty() || uses.value(uid) != 1)
                continue;
            if (!e[1].isNull() && !knownZone(e[1].toString()))
                continue;
            const auto ev = std::find_if(ours.events.cbegin(), ours.events.cend(),
                                         [&uid](const models::IcsEvent& x) { return x.uid == uid; });
            EXPECT_EQ(ev->start.secondsSinceEpoch(), qint64(e[2].toDouble())) << name.toStdString() << " " << uid.toStdString();
            ++compared;
        }
    }
    // Keeps the test from passing when the filters above skip nearly everything.
    EXPECT_GE(compared, 6);
}

} // namespace
