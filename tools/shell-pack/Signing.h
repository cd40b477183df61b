#pragma once
// Signed content for shell-pack: key pairs and the file list's detached signature.

#include <filesystem>
#include <string>

namespace pack {

// Writes PREFIX.key (private, PEM, mode 0600) and PREFIX.pub (public, PEM). Refuses to
// overwrite an existing key. Throws PackError.
void WriteKeyPair(const std::string& prefix);

// After packing into `out`, with the private key at `keyPath`: OUT/<os>/release.txt, the
// signed statement of the version and the file list's digest; OUT/<os>/fileList.txt.sig, the
// list's own signature (what older clients check); and the public key as update.pub in the
// packaged folder (and in the APK-like archive OUT/<apk> when one was written). Throws
// PackError.
void SignOutput(const std::filesystem::path& out, const std::string& keyPath, const std::string& os,
                const std::string& apk);

}  // namespace pack
