#pragma once
// Limits on what content may make the shell do: JSON nesting, archive entry sizes. Read from
// the settings once they are loaded; the engine's readers apply them.

#include "engine/io/Download.h"

// Sets the engine's limits from content.json_max_depth and content.entry_max_bytes; a value
// that is not a positive number keeps the default, with a warning. Every download's default
// time-outs and speed limit come from the download.* settings (DownloadLimits), in debug mode
// as in any other.
void ApplyContentLimits();

// Download options from the download.* settings; a value that is not positive keeps the
// default, with a warning (0 would mean "wait for ever": a dead server must fail the launch).
engine::Download::Options DownloadLimits();
// What one label may make the UI draw: characters of its text (content.label_max_chars) and
// pixels of its text bitmap (content.text_max_pixels); the launcher hands them to the toolkit.
struct TextContentLimits {
    long labelMaxChars;
    long textMaxPixels;
};
TextContentLimits TextLimitsFromSettings();
