# The libFuzzer targets, each <name>:<library that holds its reader>. The readers of
# text live below the toolkit: their targets link no window system, which the
# configure step of a fuzz build and the tests of every build check.
set(renovo_text_fuzz_targets
    Csv:base Language:base Message:base CommandLine:base
    Ini:evaluator Version:evaluator Expression:evaluator Conversions:evaluator)
set(renovo_other_fuzz_targets
    Bmp:graphics Ico:graphics Ppm:graphics Tga:graphics Png:graphics Jpeg:graphics Gif:graphics Tiff:graphics
    Wave:frame InstanceMessage:frame
    Applications:renovo_units LastStatus:renovo_units Manifest:renovo_units VersionBlock:renovo_units)
