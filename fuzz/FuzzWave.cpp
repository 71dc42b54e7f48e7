// A wave file of any bytes: read whole and without its data (the same format
// and counts), its samples read and converted, and the wave written and read
// again to the same image.
#include "FuzzCommon.h"

#include "frame/uWave.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string FileName = WriteFuzzFile("in.wav", AsText(Data, Size));
    TWave Wave;
    if (!Wave.ReadFromFile(FileName)) return 0;
    TWave Head;
    Head.WithoutData = true;
    Require(Head.ReadFromFile(FileName), "the file reads again");
    // A-law and mu-law samples are expanded to 16 bits when the data is read, so
    // a later data chunk is counted in the new format.
    if (Head.Format().FormatTag == 6 || Head.Format().FormatTag == 7) {
        Require(Head.Format().Channels == Wave.Format().Channels &&
                    Head.Format().SampleRate == Wave.Format().SampleRate,
                "the same channels and rate");
    } else {
        Require(std::memcmp(&Head.Format(), &Wave.Format(), sizeof(TWaveFormatChunk)) == 0, "the same format");
        Require(Head.SampleCount() == Wave.SampleCount(), "the same frame count");
    }
    (void)Wave.Length();

    S8 Sum = 0;
    const U4 Frames = Wave.SampleCount();
    for (U4 I = 0; I < Frames && I < 64; ++I)
        for (U2 C = 0; C < Wave.Format().Channels && C < 8; ++C) Sum += Wave.Sample(I, C);
    Sum += Wave.Sample(U8(Frames)) + Wave.Sample(U4(0xFFFFFFFFu), 0);
    U8 Bit = 0;
    for (int I = 0; I < 16; ++I) Sum += Wave.GetSample(U1(1 + I % 31), Bit);
    // A converted wave gets the frame and channel counts and the sample size the
    // file states (a "fact" chunk may claim four billion frames, the format 65535
    // channels or bits): only sizes near the data are converted here. Bits a
    // frame: 16 for each channel, or the file's own sample size for two channels.
    const U8 FrameBits = std::max<U8>(U8(Wave.Format().Channels) * 16, U8(Wave.Format().BitsPerSample) * 2);
    const U8 Converted = (U8(Frames) * FrameBits + 7) / 8;
    if (Converted <= 2 * U8(Wave.DataBytes()) + (1u << 20)) {
        for (U2 Channels : {U2(1), U2(2)})
            if (auto C = Wave.ConvertChannels(Channels, 65536, 32768)) Sum += C->Sample(0, 0);
        for (U2 Bits : {U2(8), U2(16)})
            if (auto C = Wave.ConvertBitsPerSample(Bits)) Sum += C->Sample(0, 0);
    }

    const std::string Copy = FuzzFolder() + "out.wav";
    Require(Wave.WriteToFile(Copy), "the wave is written");
    TWave Again;
    Require(Again.ReadFromFile(Copy), "the written wave reads");
    // A wave without an image is written as a header alone.
    if (!Wave.Image().empty()) Require(Again.Image() == Wave.Image(), "the written wave reads back");
    return Sum == 0x7FFFFFFFFFFFFFFF ? 1 : 0;
}
