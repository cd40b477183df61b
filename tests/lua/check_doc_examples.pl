#!/usr/bin/perl
# Each fenced block that follows a line "<!-- example: PATH -->" in docs/*.md must appear
# verbatim in PATH (relative to the repository), so that the documented examples are the ones
# the tests run.
use strict;
use warnings;

my $root = shift or die "usage: check_doc_examples.pl REPO\n";
my ($checked, $bad) = (0, 0);
for my $doc (glob "$root/docs/*.md") {
    open my $fh, '<', $doc or die "$doc: $!\n";
    my $text = do { local $/; <$fh> };
    while ($text =~ /^<!-- example: (\S+) -->\n```[^\n]*\n(.*?)^```$/msg) {
        my ($path, $block) = ($1, $2);
        $checked++;
        my $src;
        unless (open $src, '<', "$root/$path") {
            print "$doc: the example file $path is missing\n";
            $bad++;
            next;
        }
        my $code = do { local $/; <$src> };
        if (index($code, $block) < 0) {
            print "$doc: the example from $path differs from the file\n";
            $bad++;
        }
    }
}
print $checked - $bad, " examples match, $bad differ\n";
exit($bad || !$checked ? 1 : 0);
