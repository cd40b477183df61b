// libvorbisfile, opened on its first call (engine/files/LazyLibrary.h): only an OGG Vorbis clip
// needs it and the two libraries it pulls in. Without it every call fails as vorbisfile reports
// a failure (a negative result, null).

// Only the functions: the header's static stdio callbacks go unused here.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "engine/files/LazyLibrary.h"

namespace {

// The run-time name of libvorbisfile 1.x (libvorbisfile3 on Debian).
constexpr const char* kLibrary = "libvorbisfile.so.3";

void* Vorbisfile() {
    static void* lib = engine::lazy::Open(kLibrary);
    return lib;
}

}  // namespace

LAZY_FORWARD(Vorbisfile, int, ov_open_callbacks,
             (void* datasource, OggVorbis_File* vf, const char* initial, long ibytes,
              ov_callbacks callbacks),
             (datasource, vf, initial, ibytes, callbacks), OV_EFAULT)
LAZY_FORWARD(Vorbisfile, vorbis_info*, ov_info, (OggVorbis_File * vf, int link), (vf, link),
             nullptr)
LAZY_FORWARD(Vorbisfile, long, ov_read_float,
             (OggVorbis_File * vf, float*** pcm_channels, int samples, int* bitstream),
             (vf, pcm_channels, samples, bitstream), OV_EFAULT)
LAZY_FORWARD(Vorbisfile, int, ov_clear, (OggVorbis_File * vf), (vf), 0)
