# The libFuzzer targets, each <name>:<library that holds its reader>. The readers of
# text (and the program's version block) live below the toolkit: their targets link
# no window system, which the configure step of a fuzz build and the tests of every
# build check.
set(renovo_windowless_fuzz_targets
    Csv:base Language:base Message:base CommandLine:base
    Ini:evaluator Version:evaluator Expression:evaluator Conversions:evaluator
    Applications:renovo_core LastStatus:renovo_core Manifest:renovo_core ManifestWriter:renovo_core
    VersionBlock:renovo_core)
set(renovo_other_fuzz_targets
    Bmp:graphics Ico:graphics Ppm:graphics Tga:graphics Png:graphics Jpeg:graphics Gif:graphics Tiff:graphics
    Wave:frame InstanceMessage:frame)
