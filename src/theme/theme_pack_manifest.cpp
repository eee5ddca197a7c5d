/*
 * Turns the text of a theme.json into a ThemePack and refuses it at the first member that breaks a
 * rule. parse is the entry: it reads the JSON, builds a Reader whose base decides whether image
 * paths follow the local or the online rules, then walks the sections one after another. The typed
 * helpers treat an absent member and JSON null alike and end in fail on a wrong type, so a caller
 * receives either a whole pack or an exception. Members that no section asks for are ignored.
 */
#include "theme/theme_pack_manifest.h"

#include "platform/text/json.h"
#include "platform/text/one_line.h"
#include "theme/theme_images.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin::theme {

namespace {

using json::Json;

// The text may quote the manifest's own values: kept on one line.
[[noreturn]] void fail(const QString& text)
{
    throw ThemePackFormatException(oneLine(text));
}

QString q(const char* key)
{
    return QString::fromLatin1(key);
}

// The member, or null when absent or JSON null.
const Json* present(const Json& obj, const char* key)
{
    // The result points at the element inside obj, not at a copy, so obj has to outlive it.
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

QString requireString(const Json& obj, const char* key)
{
    const Json* v = present(obj, key);
    // The type is tested before get_ref, which throws a JSON exception on a value that is not a
    // string. An empty string is refused, one made of blanks passes.
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty())
        fail(QStringLiteral("theme.json is missing a non-empty \"%1\".").arg(q(key)));
    return QString::fromStdString(v->get<std::string>());
}

std::optional<QString> optionalString(const Json& obj, const char* key)
{
    const Json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(QStringLiteral("\"%1\" must be a string.").arg(q(key)));
    return QString::fromStdString(v->get<std::string>());
}

std::optional<double> optionalDouble(const Json& obj, const char* key)
{
    const Json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        fail(QStringLiteral("\"%1\" must be a number.").arg(q(key)));
    return v->get<double>();
}

std::optional<bool> optionalBool(const Json& obj, const char* key)
{
    const Json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail(QStringLiteral("\"%1\" must be true or false.").arg(q(key)));
    return v->get<bool>();
}

const Json* asObject(const Json& obj, const char* key)
{
    const Json* v = present(obj, key);
    if (v && !v->is_object())
        fail(QStringLiteral("\"%1\" must be a JSON object.").arg(q(key)));
    return v;
}

quint32 parseColor(const Json& value, const QString& label)
{
    if (!value.is_string())
        fail(QStringLiteral("%1 must be a \"#RRGGBB\" or \"#AARRGGBB\" string.").arg(label));
    const QString raw = QString::fromStdString(value.get<std::string>());
    QString digits = raw.trimmed();
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    if (digits.size() != 6 && digits.size() != 8)
        fail(QStringLiteral("%1 \"%2\" must be \"#RRGGBB\" or \"#AARRGGBB\".").arg(label, raw));
    bool ok = false;
    // toUInt ignores blanks around a number: "# 12345" leaves " 12345", which has six characters
    // and converts. The digit test below is what refuses it.
    quint32 argb = digits.toUInt(&ok, 16);
    // ASCII first: isxdigit takes no negative char, which toLatin1 gives above 0x7F.
    for (QChar c : digits) {
        if (c.unicode() > 0x7F || !isxdigit(c.toLatin1()))
            ok = false;
    }
    if (!ok)
        fail(QStringLiteral("%1 \"%2\" isn't valid hex.").arg(label, raw));
    // Six digits carry no alpha, so the colour is made opaque: 0x336699 becomes 0xFF336699. Eight
    // digits keep theirs, and "#80336699" stays 0x80336699.
    if (digits.size() == 6)
        argb |= 0xFF000000u;
    return argb;
}

std::optional<quint32> optionalColor(const Json& obj, const char* key, const QString& label)
{
    const Json* v = present(obj, key);
    return v ? std::optional<quint32>(parseColor(*v, label)) : std::nullopt;
}

std::optional<QList<quint32>> parseGradientPair(const Json& obj, const QString& prefix)
{
    const Json* v = present(obj, "gradientColors");
    if (!v)
        return std::nullopt;
    const QString label = prefix + QStringLiteral(".gradientColors");
    // The length is settled before the elements are indexed, since reading past the end of a const
    // array is undefined in nlohmann.
    if (!v->is_array() || v->size() != 2)
        fail(QStringLiteral("%1 must be a list of exactly 2 colours.").arg(label));
    return QList<quint32>{parseColor((*v)[0], label), parseColor((*v)[1], label)};
}

class Reader {
public:
    // m_remote is worked out from m_base, because base has been moved from by then. This relies on
    // m_base being declared before m_remote: members are initialised in declaration order.
    explicit Reader(QString base) : m_base(std::move(base)), m_remote(ThemePackManifest::isRemote(m_base)) {}

    bool remote() const { return m_remote; }
    const QString& base() const { return m_base; }

    // The image path under `key` of obj, resolved by the local or online rules.
    std::optional<ThemeImageRef> imageRef(const Json& obj, const char* key, const QString& label) const
    {
        const std::optional<QString> path = optionalString(obj, key);
        if (!path)
            return std::nullopt;
        return m_remote ? remoteImage(*path, label) : ThemeImageRef::file(localFile(*path, label));
    }

    // The joined path of a file that lies inside the pack folder once every
    // link is resolved.
    QString localFile(const QString& path, const QString& label) const
    {
        // The joined path keeps its links and is what the pack receives. The comparison runs on
        // the canonical paths, which Qt gives as empty for anything that does not exist, so a
        // missing file is refused too.
        const QString joined = QDir::cleanPath(QDir(m_base).filePath(path));
        const QFileInfo info(joined);
        const QString folder = QFileInfo(m_base).canonicalFilePath();
        const QString real = info.canonicalFilePath();
        // The added '/' keeps a sibling folder out: with the pack in /themes/sea, the file
        // /themes/sea2/a.png begins with "/themes/sea" but not with "/themes/sea/". An absolute
        // path is refused even when it names a file inside the pack.
        const bool inside = !folder.isEmpty() && !real.isEmpty() && QFileInfo(real).isFile() &&
                            QDir::isRelativePath(path) && real.startsWith(folder + u'/');
        if (!inside)
            fail(QStringLiteral("%1 points at \"%2\", which isn't in the pack folder.").arg(label, path));
        return joined;
    }

private:
    ThemeImageRef remoteImage(const QString& path, const QString& label) const
    {
        QString p = path;
        // Backslashes become slashes first, so the tests below look for one separator. A ':' would
        // allow a scheme or a drive letter, a leading '/' a path from the host's root; ".." is
        // refused anywhere, even in a name such as "a..b.png".
        p.replace(u'\\', u'/');
        if (p.isEmpty() || p.contains(QStringLiteral("..")) || p.startsWith(u'/') || p.contains(u':'))
            fail(QStringLiteral("%1 points at \"%2\", which an online pack cannot use.").arg(label, path));
        return ThemeImageRef::address(m_base.endsWith(u'/') ? m_base + p : m_base + u'/' + p);
    }

    QString m_base;
    bool m_remote;
};

// Without the section, fill stays as it was. With it, image and gradientColors are set, to none
// when absent, while imageDarken keeps its default unless the manifest gives one.
template <typename Fill>
void readFill(const Json& root, const char* key, const Reader& reader, Fill& fill)
{
    const Json* obj = asObject(root, key);
    if (!obj)
        return;
    const QString prefix = q(key);
    fill.image = reader.imageRef(*obj, "image", prefix + QStringLiteral(".image"));
    if (const auto darken = optionalDouble(*obj, "imageDarken"))
        fill.imageDarken = *darken;
    fill.gradientColors = parseGradientPair(*obj, prefix);
}

// Yields nothing but a possible exception. root and reader are references into parse's frame,
// which stays alive because parse awaits this task at once.
Task<void> readBlockChrome(const Json& root, const Reader& reader)
{
    const Json* chrome = asObject(root, "blockChrome");
    if (!chrome)
        co_return;
    const std::optional<QString> frame = optionalString(*chrome, "frame");
    const std::optional<QString> guide = optionalString(*chrome, "sliceGuide");
    if (guide && reader.remote())
        fail(QStringLiteral("An online pack sets blockChrome.sliceInsets instead of a sliceGuide."));
    // A guide takes precedence: when one is given, sliceInsets is not looked at, not even for its
    // type.
    if (!guide) {
        if (const Json* insets = present(*chrome, "sliceInsets")) {
            bool ok = insets->is_array() && insets->size() == 4;
            for (size_t i = 0; ok && i < 4; ++i)
                ok = (*insets)[i].is_number();
            if (!ok)
                fail(QStringLiteral("blockChrome.sliceInsets must be [left, top, right, bottom]."));
        }
    } else {
        const QString file = reader.localFile(*guide, QStringLiteral("blockChrome.sliceGuide"));
        try {
            // Awaited for the failure it may throw, which is passed on as a
            // ThemePackFormatException so that a bad guide reaches parse's caller like any other
            // manifest fault.
            co_await sliceInsetsFromGuide(file);
        } catch (const SliceGuideException& e) {
            fail(e.message());
        }
    }
    if (frame)
        reader.imageRef(*chrome, "frame", QStringLiteral("blockChrome.frame"));
}

} // namespace

namespace ThemePackManifest {

bool isRemote(const QString& base)
{
    return base.startsWith(QLatin1String("https://")) || base.startsWith(QLatin1String("http://"));
}

Task<ThemePack> parse(QString text, QString base)
{
    Json root;
    try {
        root = Json::parse(text.toStdString());
    } catch (const Json::exception& e) {
        QString message = QString::fromUtf8(e.what());
        // nlohmann prefixes its own error ids; the reader keeps the rest.
        if (const qsizetype cut = message.indexOf(QStringLiteral("] ")); cut >= 0)
            message = message.mid(cut + 2);
        fail(QStringLiteral("theme.json is not valid JSON: ") + message);
    }
    if (!root.is_object())
        fail(QStringLiteral("theme.json must be a JSON object."));
    const Reader reader(base);

    ThemePack pack;
    pack.id = requireString(root, "id");
    pack.name = requireString(root, "name");
    pack.tagline = optionalString(root, "tagline").value_or(QString());

    if (const Json* backdrop = asObject(root, "backdrop")) {
        pack.backdrop.image = reader.imageRef(*backdrop, "image", QStringLiteral("backdrop.image"));
        if (const auto darken = optionalDouble(*backdrop, "imageDarken"))
            pack.backdrop.imageDarken = *darken;
        pack.backdrop.gradientColors = parseGradientPair(*backdrop, QStringLiteral("backdrop"));
    }
    if (const Json* wordmark = asObject(root, "wordmark")) {
        const Json* color = present(*wordmark, "color");
        // Called for the type check alone: a fontFamily that is not a string fails the parse, as
        // does an italic below that is not a boolean.
        optionalString(*wordmark, "fontFamily");
        if (color)
            pack.wordmark.color = parseColor(*color, QStringLiteral("wordmark.color"));
        optionalBool(*wordmark, "italic");
    }
    co_await readBlockChrome(root, reader);
    pack.iconTint = optionalColor(root, "iconTint", QStringLiteral("iconTint"));
    if (const Json* edges = asObject(root, "heroEdges")) {
        pack.heroTopEdge.image = reader.imageRef(*edges, "top", QStringLiteral("heroEdges.top"));
        pack.heroBottomEdge.image = reader.imageRef(*edges, "bottom", QStringLiteral("heroEdges.bottom"));
    }
    pack.topBarEdge.image = reader.imageRef(root, "topBarBackground", QStringLiteral("topBarBackground"));
    pack.toolbarEdge.image = reader.imageRef(root, "toolbarBackground", QStringLiteral("toolbarBackground"));
    pack.timelineEdge.image = reader.imageRef(root, "timelineBackground", QStringLiteral("timelineBackground"));
    if (const Json* depth = asObject(root, "buttonDepth")) {
        // 0.18 and 0.35 apply when buttonDepth is present without that member; without the
        // section, the pack keeps the values it was constructed with.
        pack.buttonDepth.highlightOpacity = optionalDouble(*depth, "highlightOpacity").value_or(0.18);
        pack.buttonDepth.shadowOpacity = optionalDouble(*depth, "shadowOpacity").value_or(0.35);
    }
    readFill(root, "popup", reader, pack.popup);
    readFill(root, "buttonBackground", reader, pack.buttonFill);
    pack.blockTextureTint = optionalColor(root, "blockTextureTint", QStringLiteral("blockTextureTint"));
    pack.blockTextureAlpha = optionalDouble(root, "blockTextureAlpha").value_or(0.055);
    co_return pack;
}

} // namespace ThemePackManifest

} // namespace tavrin::theme
