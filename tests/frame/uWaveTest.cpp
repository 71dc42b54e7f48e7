/*
 * Builds small wave files byte by byte, reads them through TWave and checks the counts, format,
 * samples and posted messages that result. Two tables drive the parameterised tests: one of
 * damaged or unusual headers, one of channel gains. The single tests cover law codes, sample
 * sizes, bounds, writing and event sounds, with MakeWave and AllSamples carrying samples in and
 * out as plain integers. A TMessageScript gathers what is posted during its lifetime, so where it
 * is declared decides which calls are checked. The playback tests change the process environment
 * and must shut audio down before they start it under another driver.
 */
#include "frame/uWave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/uFiles.h"
#include "platform/ui/Audio.h"
#include "tests/frame/WaveFiles.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

namespace {

using W = TWaveBytes;

// Parameters are put into the text before comparing, so expectations can name the final wording,
// such as a chunk id or a format tag.
std::vector<std::string> Texts(const TMessageScript& Script) {
    std::vector<std::string> Result;
    for (const TPostedMessage& M : Script.Posted) Result.push_back(ReplaceParams(M.Text, M.Params));
    return Result;
}

// SampleCount and DataBytes are what the wave must report after reading, not what the header
// claims: "DataLongerThanFile" declares 1000 data bytes but expects the 8 that are there.
struct TReadCase {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Messages; // each must start one posted message, in order
    U4 SampleCount;
    S8 DataBytes;
    U2 BitsPerSample;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const TReadCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class WaveRead : public ::testing::TestWithParam<TReadCase> {};

// Problems in the file are reported as messages while the read still succeeds, so even the empty
// file must give true here. The script is created before the read because it has to be there when
// the messages are posted.
TEST_P(WaveRead, ReportsProblemsAndReadsWhatIsThere) {
    const TReadCase& C = GetParam();
    TTempFolder Folder;
    const std::string FileName = Folder / "case.wav";
    WriteAll(FileName, C.Bytes);
    TMessageScript Script;
    TWave Wave;
    ASSERT_TRUE(Wave.ReadFromFile(FileName));
    const std::vector<std::string> Got = Texts(Script);
    // Fatal on purpose: the loop below indexes C.Messages by the positions of Got, so the sizes
    // must agree first.
    ASSERT_EQ(Got.size(), C.Messages.size()) << ::testing::PrintToString(Got);
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    // The tail of a message may hold the temporary path, which differs from run to run.
    for (std::size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I].rfind(C.Messages[I], 0), 0u) << Got[I];
    EXPECT_EQ(Wave.SampleCount(), C.SampleCount);
    EXPECT_EQ(Wave.DataBytes(), C.DataBytes);
    EXPECT_EQ(Wave.Format().BitsPerSample, C.BitsPerSample);
    // The image holds exactly what the counts say, so nothing reads past it.
    if (!Wave.Image().empty()) {
        EXPECT_EQ(Wave.Image().size(), Wave.PreDataSize() + std::size_t(C.DataBytes));
    }
}

// Eight data bytes: four samples in a mono 16-bit file, or two stereo pairs in the round trip
// test.
const std::string Samples4 = W::S16({1, -1, 300, -300});

// Without a fact chunk the count comes from the data: 176400 bytes / (2 channels * 2 bytes) =
// 44100. A fact chunk wins over that, so "FactCount" expects 3 although 8 bytes hold 4 samples.
// Data ahead of the format keeps its 8 bytes but counts 0 samples. "OddChunkPadded" has a 3-byte
// chunk before the data, which is found only if the reader skips the pad byte that RIFF puts after
// odd sizes. The sizes near 2^32 would wrap if added to a 32-bit position.
INSTANTIATE_TEST_SUITE_P(
    Headers, WaveRead,
    ::testing::Values(
        TReadCase{"StereoWithoutFact",
                  W().Riff().Fmt(1, 2, 44100, 16).Chunk("data", std::string(176400, '\0')).Bytes(),
                  {},
                  44100,
                  176400,
                  16},
        TReadCase{"Empty", "", {"File truncated."}, 0, 0, 0},
        TReadCase{"ShorterThanHeader", "RIFF\x04", {"File truncated."}, 0, 0, 0},
        TReadCase{"NotRiff",
                  W().Riff("RIFX").Fmt(1, 1, 8000, 16).Chunk("data", Samples4).Bytes(),
                  {"File is not wave.", "Wave bytes following repaired."},
                  4,
                  8,
                  16},
        TReadCase{"NotWave", W().Riff("RIFF", "AVI ").Bytes(), {"File is not wave."}, 0, 0, 0},
        TReadCase{"WrongRiffSize",
                  W().Riff().Fmt(1, 1, 8000, 16).Chunk("data", Samples4).Bytes(1000),
                  {"Wave bytes following repaired."},
                  4,
                  8,
                  16},
        TReadCase{
            "ListWithUnknownInfo",
            W().Riff()
                .Fmt(1, 1, 8000, 16)
                .Chunk("LIST", "INFO" + std::string("INAM") + W::U32(3) + "abc" + '\0' + "ISFT" + W::U32(2) + "me")
                .Chunk("data", Samples4)
                .Bytes(),
            {"Unknown chunk id 'INAM' in file '"},
            4,
            8,
            16},
        TReadCase{"DataLongerThanFile",
                  W().Riff().Fmt(1, 1, 8000, 16).ChunkSized("data", 1000, Samples4).Bytes(),
                  {"File truncated."},
                  4,
                  8,
                  16},
        TReadCase{"UnknownFormatTag",
                  W().Riff().Fmt(85, 1, 8000, 16).Chunk("data", Samples4).Bytes(),
                  {"Invalid wave format. Chunk format tag is '85'."},
                  4,
                  8,
                  16},
        TReadCase{
            "ShortFormatBody", W().Riff().Chunk("fmt ", W::U16(1) + W::U16(1) + W::U32(8000)).Bytes(), {}, 0, 0, 0},
        TReadCase{"DataBeforeFormat", W().Riff().Chunk("data", Samples4).Fmt(1, 1, 8000, 16).Bytes(), {}, 0, 8, 16},
        TReadCase{"FactCount",
                  W().Riff().Fmt(1, 1, 8000, 16).Chunk("fact", W::U32(3)).Chunk("data", Samples4).Bytes(),
                  {},
                  3,
                  8,
                  16},
        TReadCase{"OddChunkPadded",
                  W().Riff().Fmt(1, 1, 8000, 8).Chunk("ICMT", "odd").Chunk("data", W::U8s({1, 2, 3})).Bytes(),
                  {},
                  3,
                  3,
                  8},
        TReadCase{"ChunkPastEnd",
                  W().Riff().Fmt(1, 1, 8000, 16).ChunkSized("junk", 0xFFFFFFF0u, "xy").Bytes(),
                  {"Unknown chunk id 'junk'"},
                  0,
                  0,
                  16},
        TReadCase{"ListPastEnd",
                  W().Riff().Fmt(1, 1, 8000, 16).ChunkSized("LIST", 0xFFFFFFFFu, "INFO").Bytes(),
                  {},
                  0,
                  0,
                  16},
        TReadCase{
            "UnprintableId",
            W().Riff()
                .Fmt(1, 1, 8000, 16)
                .Chunk(std::string("a\0\x7f"
                                   "b",
                                   4),
                       "")
                .Bytes(),
            {"Unknown chunk id 'a??b'"},
            0,
            0,
            16}),
    [](const ::testing::TestParamInfo<TReadCase>& Info) { return std::string(Info.param.Name); });

// The counts must come from the chunk header alone: 88200 bytes / 4 per stereo pair = 22050
// samples, which at 22050 Hz last 1000 ms. The flag has to be set before the read.
TEST(Wave, WithoutDataReadsOnlyTheCounts) {
    TTempFolder Folder;
    WriteAll(Folder / "a.wav", W().Riff().Fmt(1, 2, 22050, 16).Chunk("data", std::string(88200, '\1')).Bytes());
    TWave Wave;
    Wave.WithoutData = true;
    ASSERT_TRUE(Wave.ReadFromFile(Folder / "a.wav"));
    EXPECT_EQ(Wave.SampleCount(), 22050u);
    EXPECT_EQ(Wave.Length(), 1000u);
    EXPECT_TRUE(Wave.Image().empty());
    EXPECT_EQ(Wave.Data(), nullptr);
}

// Unlike a damaged file, a missing one makes the read return false, and the wave keeps its zero
// count.
TEST(Wave, MissingFileReadsNothing) {
    TTempFolder Folder;
    TMessageScript Script;
    TWave Wave;
    EXPECT_FALSE(Wave.ReadFromFile(Folder / "none.wav"));
    EXPECT_EQ(Wave.SampleCount(), 0u);
}

// Format tags 6 (A-law) and 7 (mu-law) hold one byte per sample, and reading turns them into
// 16-bit PCM. The format fields must change along with the data: 8000 codes become 16000 bytes,
// and 8000 Hz * 2 bytes gives 16000 bytes per second. The 44 bytes before the data are 12 for RIFF
// and WAVE, 24 for the format chunk and 8 for the data header.
TEST(Wave, LawCodesExpandToSixteenBits) {
    TTempFolder Folder;
    std::string Codes(8000, '\x55');
    // Codes 0x00 and 0x80 differ only in the sign bit, so they must expand to the same size with
    // opposite signs: -5504 and 5504.
    Codes[0] = '\0';
    Codes[1] = '\x80';
    WriteAll(Folder / "a.wav", W().Riff().Fmt(6, 1, 8000, 8).Chunk("data", Codes).Bytes());
    TWave A;
    ASSERT_TRUE(A.ReadFromFile(Folder / "a.wav"));
    EXPECT_EQ(A.Format().FormatTag, 1);
    EXPECT_EQ(A.Format().BitsPerSample, 16);
    EXPECT_EQ(A.Format().BytesPerSample, 2);
    EXPECT_EQ(A.Format().BytesPerSecond, 16000u);
    EXPECT_EQ(A.DataBytes(), 16000);
    EXPECT_EQ(A.PreDataSize(), 44u);
    EXPECT_EQ(A.SampleCount(), 8000u);
    EXPECT_EQ(A.Sample(0u, 0), -5504);
    EXPECT_EQ(A.Sample(1u, 0), 5504);
    EXPECT_EQ(A.Sample(2u, 0), -8); // 0x55 is the smallest negative step

    // Mu-law has two codes for zero, 255 and 127, one for each sign. Codes 0 and 128 are the two
    // extremes, -32124 and 32124.
    WriteAll(Folder / "u.wav", W().Riff().Fmt(7, 1, 8000, 8).Chunk("data", W::U8s({255, 0, 127, 128})).Bytes());
    TWave U;
    ASSERT_TRUE(U.ReadFromFile(Folder / "u.wav"));
    EXPECT_EQ(U.Sample(0u, 0), 0);
    EXPECT_EQ(U.Sample(1u, 0), -32124);
    EXPECT_EQ(U.Sample(2u, 0), 0);
    EXPECT_EQ(U.Sample(3u, 0), 32124);
    // The expanded image is a complete wave file of its own.
    ASSERT_TRUE(U.WriteToFile(Folder / "u16.wav"));
    TWave Again;
    // The expanded wave goes through the reader once more: a size or tag left over from the 8-bit
    // source would show up as a message here or as a wrong sample below.
    TMessageScript Script;
    ASSERT_TRUE(Again.ReadFromFile(Folder / "u16.wav"));
    EXPECT_TRUE(Script.Posted.empty());
    EXPECT_EQ(Again.Sample(1u, 0), -32124);
}

// A wave made from samples of the given format.
std::unique_ptr<TWave> MakeWave(U2 Channels, U2 Bits, const std::vector<int>& Samples) {
    auto Wave = std::make_unique<TWave>(Channels, Bits, 8000);
    // The data must have its size before the loop writes into it. Samples holds interleaved
    // values, so its length has to be a multiple of Channels; the division drops a remainder.
    Wave->SetSampleCount(static_cast<U4>(Samples.size() / Channels));
    for (std::size_t I = 0; I < Samples.size(); ++I) {
        // 8-bit samples are unsigned bytes with silence at 128 and go straight into the data.
        // AddSample takes a byte offset, not a sample index, hence 2 * I.
        if (Bits == 8)
            Wave->Data()[I] = static_cast<U1>(Samples[I]);
        else
            Wave->AddSample(2 * I, static_cast<S2>(Samples[I]));
    }
    return Wave;
}

std::vector<int> AllSamples(const TWave& Wave) {
    std::vector<int> Result;
    // Walks the interleaved samples of all channels with one running index. The count is widened
    // to 64 bits first, because count times channels could overflow 32 bits.
    for (U8 I = 0; I < U8(Wave.SampleCount()) * Wave.Format().Channels; ++I) Result.push_back(Wave.Sample(I));
    return Result;
}

// Left and Right are fixed-point gains in which 65536 means 1.0, so 32768 halves a sample. In and
// Out list interleaved samples, 8-bit ones in their unsigned form.
struct TChannelCase {
    const char* Name;
    U2 Bits, From, To;
    S4 Left, Right;
    std::vector<int> In, Out;
};

void PrintTo(const TChannelCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class WaveChannels : public ::testing::TestWithParam<TChannelCase> {};

// The conversion returns a new wave and leaves Source as it was, so the two sample counts can be
// compared afterwards. Only the channel count may differ in the format fields checked here.
TEST_P(WaveChannels, ScalesEverySample) {
    const TChannelCase& C = GetParam();
    auto Source = MakeWave(C.From, C.Bits, C.In);
    auto Result = Source->ConvertChannels(C.To, C.Left, C.Right);
    EXPECT_EQ(Result->Format().Channels, C.To);
    EXPECT_EQ(Result->Format().BitsPerSample, C.Bits);
    EXPECT_EQ(Result->SampleCount(), Source->SampleCount());
    EXPECT_EQ(AllSamples(*Result), C.Out);
}

// 8-bit samples are scaled around 128: at half gain 0 becomes 128 - 64 = 64 and 255 becomes 128 +
// 63 = 191. Stereo to mono takes the mean of the scaled channels: 0 and 1 are -128 and -127, whose
// mean -127.5 is cut toward zero to -127 and stored as 1. At gain 2.0 the value 30000 would be
// 60000 and stops at 32767. Mono to mono ignores the gains, as "MonoCopy8" with gains of 0 shows,
// and a target of three channels comes out silent.
INSTANTIATE_TEST_SUITE_P(
    Samples, WaveChannels,
    ::testing::Values(
        TChannelCase{"MonoToLeftOnly8", 8, 1, 2, 65536, 0, {0, 128, 255}, {0, 128, 128, 128, 255, 128}},
        TChannelCase{"MonoToHalf8", 8, 1, 2, 32768, 32768, {0, 129, 255}, {64, 64, 128, 128, 191, 191}},
        TChannelCase{"StereoToMono8", 8, 2, 1, 65536, 65536, {200, 56, 255, 255, 0, 1}, {128, 255, 1}},
        TChannelCase{"MonoCopy8", 8, 1, 1, 0, 0, {7, 200}, {7, 200}},
        TChannelCase{"MonoToHalf16TowardZero", 16, 1, 2, 32768, 32768, {-3, 3}, {-1, -1, 1, 1}},
        TChannelCase{"StereoGains16", 16, 2, 2, 65536, 16384, {1000, -1000}, {1000, -250}},
        TChannelCase{"StereoToMono16", 16, 2, 1, 65536, 65536, {-3, 0, 32767, 32767}, {-1, 32767}},
        TChannelCase{
            "AboveUnitySaturates16", 16, 1, 2, 131072, 131072, {30000, -30000}, {32767, 32767, -32768, -32768}},
        TChannelCase{"ThreeChannelsSilent16", 16, 2, 3, 65536, 65536, {5, 5}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<TChannelCase>& Info) { return std::string(Info.param.Name); });

// Going down divides by 256 toward zero and adds 128, so -1 gives 128 while -256 gives 127; a
// plain shift would turn -1 into 127. Going up takes off 128 and multiplies by 256: 255 becomes
// 127 * 256 = 32512. BytesPerSample covers all channels, hence 4 for 16-bit stereo. A 24-bit
// target gets its room, 2 * 3 = 6 bytes, but its samples read as 0.
TEST(Wave, SampleSizeConversions) {
    auto Down = MakeWave(1, 16, {-1, 32767, -32768, 255, -256})->ConvertBitsPerSample(8);
    EXPECT_EQ(Down->Format().BitsPerSample, 8);
    EXPECT_EQ(Down->Format().BytesPerSample, 1);
    EXPECT_EQ(AllSamples(*Down), (std::vector<int>{128, 255, 0, 128, 127}));
    auto Up = MakeWave(2, 8, {0, 128, 255, 1})->ConvertBitsPerSample(16);
    EXPECT_EQ(Up->Format().BytesPerSample, 4);
    EXPECT_EQ(AllSamples(*Up), (std::vector<int>{-32768, 0, 32512, -32512}));
    auto Odd = MakeWave(1, 16, {5, 6})->ConvertBitsPerSample(24);
    EXPECT_EQ(Odd->SampleCount(), 2u);
    EXPECT_EQ(Odd->DataBytes(), 6);
    EXPECT_EQ(Odd->Sample(0u, 0), 0);
}

// A file with a format and no data chunk (found by fuzzing) has no sample
// image: its conversions copy nothing from it.
// Its fault, a memcpy of no bytes with null pointers, shows only under UBSan.
TEST(Wave, ConversionsOfAWaveWithoutData) {
    TTempFolder Folder;
    const std::string FileName = Folder / "nodata.wav";
    WriteAll(FileName, W().Riff().Fmt(1, 1, 11025, 8).Chunk("LIST", "INFOx").Bytes());
    TMessageScript Script;
    TWave Wave;
    ASSERT_TRUE(Wave.ReadFromFile(FileName));
    // The null image is the condition under test; without it the conversions below would prove
    // nothing.
    ASSERT_EQ(Wave.Data(), nullptr);
    // Covers both kinds of path: the same channel count or sample size, where the data could be
    // copied as it is, and a different one, where each sample is converted.
    const std::unique_ptr<TWave> Results[] = {Wave.ConvertChannels(1, 65536, 65536),
                                              Wave.ConvertChannels(2, 65536, 65536), Wave.ConvertBitsPerSample(8),
                                              Wave.ConvertBitsPerSample(16)};
    for (const auto& Converted : Results) {
        EXPECT_EQ(Converted->SampleCount(), 0u);
        EXPECT_EQ(Converted->DataBytes(), 0);
    }
}

// Reads outside the data give 0, and a write that does not fit changes nothing. The wave has 2
// stereo samples in 8 bytes, so sample 2 and running index 4 are each the first position past the
// end, and a 16-bit value at byte 7 would need byte 8 too.
TEST(Wave, SampleAccessStaysInTheData) {
    auto Wave = MakeWave(2, 16, {1, 2, 3, 4});
    EXPECT_EQ(Wave->Sample(1u, 1), 4);
    EXPECT_EQ(Wave->Sample(2u, 0), 0);
    EXPECT_EQ(Wave->Sample(U8(4)), 0);
    Wave->AddSample(7, 9); // would cross the end
    EXPECT_EQ(Wave->Sample(1u, 1), 4);
    auto Bytes = MakeWave(1, 8, {0xA5, 0x0F});
    // GetSample takes bits from the low end of each byte and moves Bit forward by the width asked
    // for. 0xA5 gives 5, then 0xA. The 12 bits from position 8 find only the 8 bits of 0x0F and
    // are filled up with zeros, yet Bit still advances to 20, beyond the 16 bits present.
    U8 Bit = 0;
    EXPECT_EQ(Bytes->GetSample(4, Bit), 0x5u);
    EXPECT_EQ(Bytes->GetSample(4, Bit), 0xAu);
    EXPECT_EQ(Bytes->GetSample(12, Bit), 0x00Fu);
    EXPECT_EQ(Bit, 20u);
    TWave Empty;
    EXPECT_EQ(Empty.Sample(U8(0)), 0);
    EXPECT_EQ(Empty.Length(), 0u);
}

// 100 samples of 2 bytes after a 44-byte header make 244 bytes, and the RIFF size leaves out its
// own 8-byte header: 236. The data of a new wave must be zeros.
TEST(Wave, WrittenHeaderOfCreatedWave) {
    TTempFolder Folder;
    TWave Wave(1, 16, 22050);
    Wave.SetSampleCount(100);
    EXPECT_EQ(Wave.Length(), 5u); // 4.535 ms
    ASSERT_TRUE(Wave.WriteToFile(Folder / "w.wav"));
    const std::string Bytes = ReadAll(Folder / "w.wav");
    ASSERT_EQ(Bytes.size(), 244u);
    const std::string Expected = "RIFF" + W::U32(236) + "WAVE" + "fmt " + W::U32(16) + W::U16(1) + W::U16(1) +
                                 W::U32(22050) + W::U32(44100) + W::U16(2) + W::U16(16) + "data" + W::U32(200);
    EXPECT_EQ(Bytes.substr(0, 44), Expected);
    EXPECT_EQ(Bytes.substr(44), std::string(200, '\0'));
}

TEST(Wave, RoundTripKeepsChunksAndSamples) {
    TTempFolder Folder;
    // The comment text has 3 bytes, so a zero byte pads it to an even length; the stored size
    // stays 3.
    const std::string List = "INFO" + std::string("ICMT") + W::U32(3) + "hi!" + '\0';
    // A wrong RIFF size and a chunk behind the data: the written copy has consistent sizes.
    WriteAll(Folder / "in.wav",
             W().Riff().Fmt(1, 2, 11025, 16).Chunk("LIST", List).Chunk("data", Samples4).Chunk("ISFT", "xx").Bytes(9));
    TWave Wave;
    {
        // Lives only for the first read, which must post one message about the wrong RIFF size.
        // The later script then covers the second read alone.
        TMessageScript Script;
        ASSERT_TRUE(Wave.ReadFromFile(Folder / "in.wav"));
        ASSERT_EQ(Script.Posted.size(), 1u);
    }
    // Changes the rate in the format and leaves the samples alone: bytes per second become 22050 *
    // 4 = 88200, and the same four values are read back at the end.
    Wave.ConvertSampleRate(22050);
    EXPECT_EQ(Wave.Format().BytesPerSecond, 88200u);
    ASSERT_TRUE(Wave.WriteToFile(Folder / "out.wav"));
    const std::string Out = ReadAll(Folder / "out.wav");
    // Chunks ahead of the data are written back as they were read, while the ISFT chunk behind the
    // data is dropped.
    EXPECT_NE(Out.find(List), std::string::npos);
    EXPECT_EQ(Out.find("ISFT"), std::string::npos);
    TMessageScript Script;
    TWave Back;
    ASSERT_TRUE(Back.ReadFromFile(Folder / "out.wav"));
    EXPECT_TRUE(Script.Posted.empty()) << Script.Posted[0].Text;
    EXPECT_EQ(Back.Format().SampleRate, 22050u);
    EXPECT_EQ(AllSamples(Back), (std::vector<int>{1, -1, 300, -300}));
}

// In the file the LIST chunk pushes the data to byte 66. Setting a new count leaves the plain
// 44-byte header, so the old samples must be moved to their new place. Added samples are zero, and
// a smaller count keeps the first ones.
TEST(Wave, NewSampleCountKeepsSamplesOfARead) {
    TTempFolder Folder;
    WriteAll(
        Folder / "in.wav",
        W().Riff().Fmt(1, 1, 8000, 16).Chunk("LIST", "INFOICMT" + W::U32(2) + "ab").Chunk("data", Samples4).Bytes());
    TWave Wave;
    ASSERT_TRUE(Wave.ReadFromFile(Folder / "in.wav"));
    Wave.SetSampleCount(6);
    EXPECT_EQ(Wave.PreDataSize(), 44u);
    EXPECT_EQ(AllSamples(Wave), (std::vector<int>{1, -1, 300, -300, 0, 0}));
    Wave.SetSampleCount(2);
    EXPECT_EQ(AllSamples(Wave), (std::vector<int>{1, -1}));
}

// A wave that never got a sample count can still be written, and the reader must accept the result
// without a message.
TEST(Wave, EmptyWaveIsWrittenAsHeader) {
    TTempFolder Folder;
    TWave Wave(2, 8, 8000);
    ASSERT_TRUE(Wave.WriteToFile(Folder / "e.wav"));
    TMessageScript Script;
    TWave Back;
    ASSERT_TRUE(Back.ReadFromFile(Folder / "e.wav"));
    EXPECT_TRUE(Script.Posted.empty());
    EXPECT_EQ(Back.Format().Channels, 2);
    EXPECT_EQ(Back.SampleCount(), 0u);
}

// The right gain is X / Width in units of 65536 and the left gain is the rest: 25 of 100 gives
// 16384 and 49152. Positions outside the width are held at its ends, and a width of 0 means the
// middle. 2000000 * 65536 does not fit in 32 bits, so that case needs wider arithmetic.
TEST(Wave, StereoGainsFromPosition) {
    struct {
        S4 X, Width, Left, Right;
    } Cases[] = {{0, 100, 65536, 0},   {100, 100, 0, 65536},      {50, 100, 32768, 32768}, {-50, 100, 65536, 0},
                 {150, 100, 0, 65536}, {2000000, 1919, 0, 65536}, {0, 0, 32768, 32768},    {25, 100, 49152, 16384}};
    for (const auto& C : Cases) {
        // Start values that no case expects show that both results are written.
        S4 L = -1, R = -1;
        StereoGains(L, R, C.X, C.Width);
        EXPECT_EQ(L, C.Left) << C.X << "/" << C.Width;
        EXPECT_EQ(R, C.Right) << C.X << "/" << C.Width;
    }
}

TEST(Wave, EventSoundsComeFromTheSoundsFolder) {
    InitializeTestFolders();
    TTempFolder Folder;
    // SoundsDir is shared by the whole program, so it is put back at the end. The checks in
    // between are non-fatal ones, which lets a failing run still reach that line.
    const std::string Saved = SoundsDir;
    SoundsDir = Folder.Path();
    WriteAll(Folder / "SystemAsterisk.wav", W().Riff().Fmt(1, 1, 8000, 8).Chunk("data", "x").Bytes());
    // Holds old text to show that the name is replaced, and emptied when the sound has no file or
    // the number is unknown.
    TFileName Name = "stale";
    WinSoundFileName(snAsterisk, Name);
    EXPECT_EQ(Name, Folder / "SystemAsterisk.wav");
    WinSoundFileName(snHand, Name);
    EXPECT_EQ(Name, "");
    WinSoundFileName(99, Name);
    EXPECT_EQ(Name, "");
    // Without a file there is nothing to play and nothing to report.
    TMessageScript Script;
    PlayWinSound(snHand);
    EXPECT_TRUE(Script.Posted.empty());
    SoundsDir = Saved;
}

// Playback through SDL's disk driver, which writes what it plays to a file.
TEST(WavePlay, PlaysTheSamplesThroughTheDevice) {
    TTempFolder Folder;
    // SDL picks its driver when audio starts, so a device left open by another test must be closed
    // before the variables are set.
    platform::ShutdownAudio();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", (Folder / "out.raw").c_str(), 1);
    ASSERT_EQ(platform::StartAudio(), platform::AudioOk)
        << "SDL's disk driver did not start: " << platform::LastAudioError();
    ASSERT_EQ(platform::AudioDriverName(), "disk");
    std::vector<int> Ramp;
    // Runs from -16000 to 15960. The first sample is not zero, so the start of the ramp stands out
    // from silence.
    for (int I = 0; I < 800; ++I) Ramp.push_back(I * 40 - 16000);
    auto Wave = MakeWave(1, 16, Ramp);
    TMessageScript Script;
    ASSERT_TRUE(Wave->Play());
    Wave.reset(); // the device has its own copy
    // Bounds the wait: a device that stops taking data fails the check below after ten seconds
    // instead of hanging the run.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::PendingSampleBytes() > 0 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(platform::PendingSampleBytes(), 0u);
    StopSound();
    platform::ShutdownAudio();
    EXPECT_TRUE(Script.Posted.empty());
    // Read only after the device is shut down. 800 samples of two bytes give 1600; the recording
    // may be longer, so just that many bytes are compared.
    const std::string Raw = FromFirstSound(ReadAll(Folder / "out.raw"));
    ASSERT_GE(Raw.size(), 1600u);
    EXPECT_EQ(Raw.substr(0, 1600), W::S16(Ramp));
}

// Both calls must fail, but the error is posted once, so a program that plays many sounds without
// a device does not flood its user with messages.
TEST(WavePlay, WithoutDeviceFailsOnceClearly) {
    platform::ShutdownAudio();
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto Wave = MakeWave(1, 16, {1, 2, 3});
    TMessageScript Script;
    EXPECT_FALSE(Wave->Play());
    EXPECT_FALSE(Wave->Play());
    ASSERT_EQ(Script.Posted.size(), 1u);
    EXPECT_EQ(Script.Posted[0].Level, mlError);
    EXPECT_NE(Script.Posted[0].Text.find("No sound device"), std::string::npos) << Script.Posted[0].Text;
    platform::ShutdownAudio();
}

// Reading accepts 4-bit data with tag 2, and the refusal comes from Play. The script starts after
// the read, so the one message counted is the one from Play.
TEST(WavePlay, FormatsTheDeviceCannotTakeAreRefused) {
    TTempFolder Folder;
    WriteAll(Folder / "adpcm.wav", W().Riff().Fmt(2, 1, 8000, 4).Chunk("data", "ab").Bytes());
    TWave Wave;
    ASSERT_TRUE(Wave.ReadFromFile(Folder / "adpcm.wav"));
    TMessageScript Script;
    EXPECT_FALSE(Wave.Play());
    ASSERT_EQ(Script.Posted.size(), 1u);
    EXPECT_NE(Script.Posted[0].Text.find("not PCM"), std::string::npos) << Script.Posted[0].Text;
}

} // namespace
