// A zip file offered for a restore: it opens or fails with a FormatError,
// the entry check accepts only names that stay inside the folder, and every
// entry reads to its stated size or fails with an Error.
#include "fuzz_support.h"

#include "exchange/backup_service.h"
#include "platform/base/errors.h"
#include "platform/docs/zip_archive.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::fixZone();
    std::unique_ptr<docs::ZipReader> reader;
    try {
        reader = docs::ZipReader::fromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const FormatError&) {
        return 0;
    }
    try {
        exchange::BackupService::_checkEntries(reader->entries());
        for (const auto& e : reader->entries()) {
            fuzz::check(!e.name.startsWith(QLatin1Char('/')) && !e.name.split(QLatin1Char('/')).contains(QStringLiteral("..")),
                        "unsafe name accepted", e.name);
            fuzz::check(!e.isLink, "link accepted", e.name);
        }
    } catch (const FormatError&) {
    }
    for (const auto& e : reader->entries()) {
        try {
            const QByteArray content = reader->read(e, 1 << 20);
            fuzz::check(quint64(content.size()) == e.size, "size", e.name);
        } catch (const Error&) {
        }
    }
    return 0;
}
