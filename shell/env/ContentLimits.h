#pragma once
// Limits on what content may make the shell do: JSON nesting, archive entry sizes. Read from
// the settings once they are loaded; the engine's readers apply them.

// Sets the engine's limits from content.json_max_depth and content.entry_max_bytes; a value
// that is not a positive number keeps the default, with a warning.
void ApplyContentLimits();

// What one label may make the UI draw: characters of its text (content.label_max_chars) and
// pixels of its text bitmap (content.text_max_pixels); the launcher hands them to the toolkit.
struct TextContentLimits {
    long labelMaxChars;
    long textMaxPixels;
};
TextContentLimits TextLimitsFromSettings();
