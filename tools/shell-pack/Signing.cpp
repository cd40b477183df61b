/*
 * Makes Ed25519 key pairs and signs the output of a finished pack. SignOutput reads the file list
 * and version that Pack published, writes the signatures beside them, then puts the public key in
 * the packaged folder and, when asked, in the APK-like archive. It must run after Pack, which
 * replaces the whole output. Failures surface as PackError.
 */
#include "tools/shell-pack/Signing.h"

#include <sys/stat.h>
#include <zip.h>

#include "engine/files/Files.h"
#include "engine/io/Signature.h"
#include "tools/shell-pack/Packer.h"

namespace pack {

namespace fs = std::filesystem;

namespace {
std::string Read(const fs::path& p, const char* what) {
    std::string error;
    auto text = engine::io::ReadText(p.string(), &error);
    if (!text) throw PackError(std::string("cannot read ") + what + ": " + error);
    return *text;
}

void Write(const fs::path& p, const std::string& text) {
    std::string error;
    if (!engine::io::WriteFileAtomic(p.string(), text, &error)) throw PackError(error);
}
}  // namespace

void WriteKeyPair(const std::string& prefix) {
    // Either file alone is enough to refuse, so a surviving half of a pair is never paired with a
    // new one.
    fs::path priv = prefix + ".key", pub = prefix + ".pub";
    if (fs::exists(priv) || fs::exists(pub))
        throw PackError(priv.string() + " or " + pub.string() + " exists already; not overwritten");
    engine::io::KeyPair keys;
    std::string error;
    if (!engine::io::Ed25519Generate(keys, &error)) throw PackError(error);
    Write(priv, keys.privatePem);
    ::chmod(priv.c_str(), 0600);
    Write(pub, keys.publicPem);
}

void SignOutput(const fs::path& out, const std::string& keyPath, const std::string& os,
                const std::string& apk) {
    std::string key = Read(keyPath, "the signing key");
    // OUT/<os> is a link into the server tree, so what is written beside the list also lands in
    // the folder the content server serves.
    fs::path list = out / os / "fileList.txt";
    // Read once: the signature and the release statement cover the same bytes.
    std::string listText = Read(list, "the file list");
    // The public key is derived from the private one, so the published key always matches the
    // signatures.
    std::string signature, publicPem, error;
    if (!engine::io::Ed25519Sign(key, listText, signature, &error) ||
        !engine::io::Ed25519PublicOf(key, publicPem, &error))
        throw PackError(keyPath + ": " + error);
    // The list's own signature serves clients that know no release statement.
    Write(list.string() + ".sig", signature);
    engine::io::ReleaseStatement release{os, Read(out / os / "version.txt", "the version file"),
                                         engine::io::Sha256Hex(listText)};
    std::string statement;
    if (!engine::io::WriteReleaseStatement(key, release, statement, &error))
        throw PackError(keyPath + ": " + error);
    Write(out / os / engine::io::kReleaseStatementFile, statement);
    Write(out / "StreamingAssets" / "update.pub", publicPem);
    if (apk.empty()) return;
    fs::path archive = out / apk;
    int zerr = 0;
    // Without a create flag, a missing archive is an error instead of a new, nearly empty one.
    zip_t* z = zip_open(archive.c_str(), 0, &zerr);
    if (!z) throw PackError("cannot open " + archive.string() + " to add the public key");
    // libzip reads the key when the archive is closed below, while publicPem still lives.
    zip_source_t* src = zip_source_buffer(z, publicPem.data(), publicPem.size(), 0);
    zip_int64_t idx =
        src ? zip_file_add(z, "assets/update.pub", src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    // A successful add hands the source to the archive; only after a failed one is it still ours
    // to free.
    if (idx < 0 && src) zip_source_free(src);
    // Same fixed time as every other entry, so equal content gives equal archives.
    if (idx >= 0) zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), 978307200, 0);
    // A failed zip_close leaves the archive open, so its error text is copied before zip_discard
    // frees it.
    if (idx < 0 || zip_close(z) != 0) {
        std::string why = zip_strerror(z);
        zip_discard(z);
        throw PackError("cannot add the public key to " + archive.string() + ": " + why);
    }
}

}  // namespace pack
