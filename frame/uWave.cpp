/*
 * Holds a wave sound in memory as a complete file image, with conversions, sample access and
 * playback built on it. Reading walks the RIFF chunks, keeps the bytes up to the end of the data
 * chunk and expands A-law and mu-law to 16-bit PCM at once. The samples start FPreDataSize bytes
 * into FImage and run for FDataBytes, so code that replaces the image must update both together
 * with the header. The channel and bit conversions return a new wave, while ConvertSampleRate
 * changes the object itself. The free functions at the end find, load and play sound files.
 */
#include "frame/uWave.h"

#include "base/uFile.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMath.h"
#include "base/uMsg.h"
#include "platform/ui/Audio.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace {

constexpr TId IdRIFF{'R', 'I', 'F', 'F'};
constexpr TId IdWAVE{'W', 'A', 'V', 'E'};
constexpr TId IdFmt{'f', 'm', 't', ' '};
constexpr TId IdFact{'f', 'a', 'c', 't'};
constexpr TId IdData{'d', 'a', 't', 'a'};
constexpr TId IdList{'L', 'I', 'S', 'T'};
// Chunks passed over silently; an identifier neither listed here nor handled by the reader gives a
// warning.
constexpr std::array<TId, 7> SkippedIds{{{'I', 'C', 'R', 'D'},
                                         {'I', 'E', 'N', 'G'},
                                         {'I', 'S', 'B', 'J'},
                                         {'I', 'C', 'O', 'P'},
                                         {'D', 'I', 'S', 'P'},
                                         {'I', 'S', 'F', 'T'},
                                         {'I', 'C', 'M', 'T'}}};

// A chunk identifier for a message: bytes that are not printable shown as "?".
std::string IdText(const TId& Id) {
    std::string Text;
    for (char C : Id) Text += (C >= 32 && C < 127) ? C : '?';
    return Text;
}

// Tags 6 and 7 are the A-law and mu-law codes that ReadFromFile expands. Another tag only causes a
// message there; reading goes on.
bool KnownFormatTag(U2 Tag) {
    return Tag == 1 || Tag == 2 || Tag == 6 || Tag == 7 || Tag == 17;
}

// A failure of the sound output is shown once; the same text again goes to the log only, so a
// machine without sound does not answer every button press with a message.
void ReportSoundFailure(const std::string& Text) {
    static std::mutex Lock;
    // Only the latest text is remembered, so failures that alternate between two texts are shown
    // each time.
    static std::string LastShown;
    {
        std::lock_guard Guard(Lock);
        if (Text == LastShown) {
            MainLogAdd(Text, mlError);
            return;
        }
        LastShown = Text;
    }
    // Called after the lock is released, so another thread's failure does not wait for this
    // message.
    ReportError(Text);
}

std::string AudioFailureText(U4 Result) {
    std::string Reason = platform::LastAudioError();
    if (Reason.empty()) Reason = platform::AudioResultText(Result);
    return "Can not play sound (" + Reason + ")";
}

// Limits instead of wrapping: 40000 becomes 32767 as S2, and -3 becomes 0 as U1.
template <class T> T Saturate(S8 Value) {
    return static_cast<T>(std::clamp<S8>(Value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Sample times a 16.16 gain, truncated toward zero.
S8 Scaled(S8 Sample, S4 Gain) {
    return Sample * Gain / 65536;
}

// Copies bytes because a sample may start at an odd address: the data offset comes from the file.
template <class T> T ReadAt(const U1* P) {
    T Value;
    std::memcpy(&Value, P, sizeof(T));
    return Value;
}
template <class T> void WriteAt(U1* P, T Value) {
    std::memcpy(P, &Value, sizeof(T));
}

std::array<S2, 256> BuildTable(bool ALaw) {
    std::array<S2, 256> Table{};
    for (int Code = 0; Code < 256; ++Code) Table[Code] = ALaw ? ALawToLinear(U1(Code)) : MuLawToLinear(U1(Code));
    return Table;
}

// Built on the first call and shared afterwards; the static initialisation is thread-safe.
const std::array<S2, 256>& ALawTable() {
    static const std::array<S2, 256> Table = BuildTable(true);
    return Table;
}
const std::array<S2, 256>& MuLawTable() {
    static const std::array<S2, 256> Table = BuildTable(false);
    return Table;
}

} // namespace

// The XOR undoes the inversion of every other bit in the code. Bits 4-6 then select the segment,
// which doubles the step from segment 2 upwards, and a set bit 7 means positive. Code 0xD5 gives A
// = 0x80 and the smallest value, 8; code 0xAA gives A = 0xFF, so (240 + 264) << 6 = 32256.
S2 ALawToLinear(U1 Code) {
    const int A = Code ^ 0x55;
    int T = (A & 0x0F) << 4;
    const int Segment = (A & 0x70) >> 4;
    if (Segment == 0)
        T += 8;
    else if (Segment == 1)
        T += 0x108;
    else
        T = (T + 0x108) << (Segment - 1);
    return static_cast<S2>((A & 0x80) ? T : -T);
}

// All bits of the code are stored inverted. The bias 0x84 is added before the shift and taken off
// after it, so 0xFF gives exactly 0. Code 0x00 gives U = 0xFF, (120 + 132) << 7 = 32256, and with
// the sign 132 - 32256 = -32124.
S2 MuLawToLinear(U1 Code) {
    const int U = ~Code & 0xFF;
    int T = ((U & 0x0F) << 3) + 0x84;
    T <<= (U & 0x70) >> 4;
    return static_cast<S2>((U & 0x80) ? 0x84 - T : T - 0x84);
}

TWave::TWave() = default;

// Sets the format only; the image comes with SetSampleCount. BytesPerSample covers one frame of
// all channels: 2 channels of 16 bits at 44100 Hz give 4 bytes per frame and 176400 per second.
TWave::TWave(U2 Channels, U2 BitsPerSample, U4 SampleRate) {
    FFormat.FormatTag = 1;
    FFormat.Channels = Channels;
    FFormat.BitsPerSample = BitsPerSample;
    FFormat.SampleRate = SampleRate;
    const U8 FrameBits = U8(Channels) * BitsPerSample;
    FFormat.BytesPerSample = static_cast<U2>((FrameBits + 7) / 8);
    FFormat.BytesPerSecond = static_cast<U4>((FrameBits * SampleRate + 7) / 8);
}

void TWave::Clear() {
    FFormat = {};
    FSampleCount = 0;
    FPreDataSize = 0;
    FDataBytes = 0;
    FFormatOffset = 0;
    FImage.clear();
    // clear() alone would keep the capacity of a possibly large image.
    FImage.shrink_to_fit();
}

U4 TWave::FrameBytes() const {
    return static_cast<U4>((U8(FFormat.BitsPerSample) * FFormat.Channels + 7) / 8);
}

// The smaller of the stated count and the whole frames the data holds, because a fact chunk can
// state more than is there. The conversions loop up to this number to stay inside the image.
U4 TWave::FramesPresent() const {
    const U4 Bytes = FrameBytes();
    if (Bytes == 0 || FImage.empty()) return 0;
    return static_cast<U4>(std::min<U8>(FSampleCount, U8(FDataBytes) / Bytes));
}

// FImage must already have room for the header, and FFormat and FDataBytes must be final, since
// both are copied into it.
void TWave::WriteCompleteHeader() {
    TCompleteWave H;
    // The 36 bytes are the WAVE identifier (4), the format chunk with its header (24) and the
    // header of the data chunk (8).
    H.Head = {IdRIFF, static_cast<U4>(FDataBytes + 36), IdWAVE};
    H.FormatChunk = {IdFmt, 16};
    H.Format = FFormat;
    H.DataChunk = {IdData, static_cast<U4>(FDataBytes)};
    std::memcpy(FImage.data(), &H, sizeof(H));
    FPreDataSize = CompleteWaveSize;
    FFormatOffset = offsetof(TCompleteWave, Format);
}

void TWave::SetSampleCount(U4 Value) {
    // An unchanged count leaves everything as it is, so setting 0 on a new wave creates no image.
    if (Value == FSampleCount) return;
    // Rounded up to whole bytes: 5 frames of 4-bit mono are 20 bits and take 3 bytes.
    const S8 NewBytes = static_cast<S8>((U8(FFormat.BitsPerSample) * FFormat.Channels * Value + 7) / 8);
    // The fill is silence, which is 128 for unsigned 8-bit samples and 0 for the others. It
    // remains wherever the new length exceeds the old samples.
    std::vector<U1> Image(CompleteWaveSize + static_cast<std::size_t>(NewBytes),
                          FFormat.BitsPerSample == 8 ? U1(128) : U1(0));
    // The samples move behind the new header, wherever they were in the old image.
    if (!FImage.empty()) {
        const S8 Kept = std::min(NewBytes, FDataBytes);
        std::memcpy(Image.data() + CompleteWaveSize, FImage.data() + FPreDataSize, static_cast<std::size_t>(Kept));
    }
    FImage = std::move(Image);
    FSampleCount = Value;
    FDataBytes = NewBytes;
    WriteCompleteHeader();
}

// In milliseconds: 22050 frames at 44100 Hz give 500.
U4 TWave::Length() const {
    if (FFormat.SampleRate == 0) return 0;
    return static_cast<U4>(DivideRoundedUnsigned64(U8(FSampleCount) * 1000, FFormat.SampleRate));
}

// Returns false only when the file can not be opened, and the old contents then stay. Damage found
// later is reported, and what could be read is kept.
bool TWave::ReadFromFile(const TFileName& FileName) {
    TFile File;
    if (!File.Open(FileName, fmReadOnly, FileFlagSequentialScan | FileFlagNoByteOrderMark | FileFlagNoDetection))
        return false;
    Clear();
    const S8 Size = File.FileSize();
    if (Size < S8(sizeof(TWaveRIFFHeader))) {
        ReportIOErrorText(FileName, "File truncated.");
    } else {
        TWaveRIFFHeader Head;
        File.BlockRead(&Head, sizeof(Head));
        if (Head.GroupID != IdRIFF || Head.RiffType != IdWAVE) ReportIOErrorText(FileName, "File is not wave.");
        if (S8(Head.BytesFollowing) != Size - 8) ReportIOErrorText(FileName, "Wave bytes following repaired.");
    }

    // Each level is the end of its list and where reading goes on behind it.
    struct TLevel {
        S8 End;
        S8 Resume;
    };
    // The bottom level is the file itself and each LIST adds one. When no further chunk header
    // fits into the top level, reading resumes behind that list; leaving the bottom level ends the
    // loop.
    std::vector<TLevel> Levels{{Size, Size}};
    S8 Pos = sizeof(TWaveRIFFHeader);
    while (!Levels.empty()) {
        const S8 End = Levels.back().End;
        if (Pos + S8(sizeof(TWaveChunk)) > End) {
            Pos = Levels.back().Resume;
            Levels.pop_back();
            continue;
        }
        TWaveChunk Chunk;
        if (!File.Seek(Pos) || !File.BlockRead(&Chunk, sizeof(Chunk))) break;
        const S8 Body = Pos + S8(sizeof(Chunk));
        const S8 ChunkEnd = Body + Chunk.ChunkSize;
        // What the chunk holds within its list and the file.
        const S8 Present = std::min(ChunkEnd, End) - Body;
        // Chunks are padded to an even length: a body at 20 with 5 bytes ends at 25, and the next
        // chunk starts at 26.
        Pos = ChunkEnd + (Chunk.ChunkSize & 1);

        if (Chunk.ChunkId == IdFmt) {
            FFormat = {};
            // A short chunk leaves the remaining fields 0, and extra bytes of a longer one are
            // ignored. The offset is kept only for a full record, as ConvertSampleRate later
            // writes a full one there.
            const U4 Count = static_cast<U4>(std::min<S8>(Present, sizeof(FFormat)));
            File.BlockRead(&FFormat, Count);
            FFormatOffset = Count == sizeof(FFormat) ? static_cast<U4>(Body) : 0;
            if (!KnownFormatTag(FFormat.FormatTag))
                ReportErrorParams("Invalid wave format. Chunk format tag is %1.", {std::to_string(FFormat.FormatTag)});
        } else if (Chunk.ChunkId == IdFact) {
            if (Present >= 4) File.BlockRead(&FSampleCount, 4);
        } else if (Chunk.ChunkId == IdData) {
            FDataBytes = Chunk.ChunkSize;
            if (Present < FDataBytes) {
                ReportIOErrorText(FileName, "File truncated.");
                FDataBytes = std::max<S8>(Present, 0);
            }
            const U8 FrameBits = U8(FFormat.BitsPerSample) * FFormat.Channels;
            // A count from a fact chunk has priority. Otherwise it follows from the data, which
            // needs the format chunk first: 1000 bytes of 16-bit stereo are 8000 / 32 = 250
            // frames.
            if (FSampleCount == 0 && FrameBits != 0) FSampleCount = static_cast<U4>(U8(FDataBytes) * 8 / FrameBits);
            // Without the data, the format, count and data size are still set, but FImage stays
            // empty, so the accessors must cope with that.
            if (!WithoutData) {
                FPreDataSize = static_cast<U4>(Body);
                // The image runs from the start of the file to the end of the data, so chunks
                // ahead of the data are kept and later ones are not. Bytes that can not be read
                // stay 0.
                FImage.assign(static_cast<std::size_t>(Body + FDataBytes), 0);
                File.SeekBegin();
                for (std::size_t Done = 0; Done < FImage.size();) {
                    // Read in pieces of at most 2^30 bytes because the count is passed as 32 bits.
                    const auto Part = static_cast<U4>(std::min<std::size_t>(FImage.size() - Done, 1u << 30));
                    if (!File.BlockRead(FImage.data() + Done, Part)) break;
                    Done += Part;
                }
                // A format record that does not lie wholly ahead of the samples must not be
                // patched in the image.
                if (FFormatOffset + sizeof(FFormat) > FPreDataSize) FFormatOffset = 0;
                // The image is a file of its own: its sizes say what it holds.
                auto* Head = reinterpret_cast<TWaveRIFFHeader*>(FImage.data());
                if (Head->GroupID == IdRIFF) Head->BytesFollowing = static_cast<U4>(FImage.size() - 8);
                // The size field of a chunk is the four bytes directly before its body.
                WriteAt<U4>(FImage.data() + Body - 4, static_cast<U4>(FDataBytes));
                if (FFormat.FormatTag == 6 || FFormat.FormatTag == 7) ExpandG711(FFormat.FormatTag == 6);
            }
        } else if (Chunk.ChunkId == IdList) {
            // The list's end is cut to that of the enclosing level, so a wrong size can not lead
            // outside it. Resume is the position behind the whole list.
            Levels.push_back({std::min(ChunkEnd, End), Pos});
            // Skips the four-byte list type; the chunks inside follow it.
            Pos = Body + 4;
        } else if (std::find(SkippedIds.begin(), SkippedIds.end(), Chunk.ChunkId) == SkippedIds.end()) {
            ReportWarningParams("Unknown chunk id %1 in file %2!", {IdText(Chunk.ChunkId), FileName});
        }
    }
    File.Close();
    return true;
}

// Each code byte becomes one 16-bit sample, so the data doubles while the frame count stays. The
// fresh header replaces whatever stood ahead of the data.
void TWave::ExpandG711(bool ALaw) {
    const std::array<S2, 256>& Table = ALaw ? ALawTable() : MuLawTable();
    const S8 Codes = FDataBytes;
    std::vector<U1> Image(CompleteWaveSize + static_cast<std::size_t>(2 * Codes));
    const U1* Src = FImage.data() + FPreDataSize;
    U1* Dst = Image.data() + CompleteWaveSize;
    for (S8 I = 0; I < Codes; ++I) WriteAt<S2>(Dst + 2 * I, Table[Src[I]]);
    // Src points into the old image, so it may be replaced only after the loop.
    FImage = std::move(Image);
    FFormat.FormatTag = 1;
    FFormat.BitsPerSample = 16;
    FFormat.BytesPerSample = static_cast<U2>(2 * FFormat.Channels);
    FFormat.BytesPerSecond = FFormat.SampleRate * FFormat.BytesPerSample;
    FDataBytes = 2 * Codes;
    WriteCompleteHeader();
}

bool TWave::WriteToFile(const TFileName& FileName) const {
    if (FImage.empty()) {
        // Without an image a bare header is written. It is built in a temporary because this wave
        // is const.
        TWave Header;
        Header.FFormat = FFormat;
        Header.FImage.resize(CompleteWaveSize);
        Header.WriteCompleteHeader();
        return WriteFileBlock(FileName, Header.FImage.data(), Header.FImage.size());
    }
    return WriteFileBlock(FileName, FImage.data(), FImage.size());
}

bool TWave::Play() const {
    const platform::AudioFormat Format =
        platform::PcmFormat(FFormat.Channels, FFormat.SampleRate, FFormat.BitsPerSample);
    // The check gets the wave's own format tag, while playing uses the PCM description; samples
    // are handed over only when the check succeeds.
    platform::AudioFormat Checked = Format;
    Checked.FormatTag = FFormat.FormatTag;
    U4 Result = platform::CheckAudioFormat(Checked);
    if (Result == platform::AudioOk)
        Result = platform::PlaySamples(Format, Data(), static_cast<std::size_t>(FDataBytes));
    if (Result == platform::AudioOk) return true;
    ReportSoundFailure(AudioFailureText(Result));
    return false;
}

// Samples are interleaved: frame 10, channel 1 of a stereo wave is sample 21. Channel is ignored
// for mono.
S4 TWave::Sample(U4 Index, U2 Channel) const {
    if (FFormat.Channels <= 1) return Sample(U8(Index));
    return Sample(U8(Index) * FFormat.Channels + Channel);
}

// Returns the stored value, so 8-bit samples are 0..255 with silence at 128, while 16 and 32 bits
// are signed. An index past the data or another width gives 0.
S4 TWave::Sample(U8 Index) const {
    const U4 Bytes = FFormat.BitsPerSample / 8;
    if (FImage.empty() || (Bytes != 1 && Bytes != 2 && Bytes != 4) || FFormat.BitsPerSample % 8 != 0) return 0;
    if (Index >= U8(FDataBytes) / Bytes) return 0;
    const U1* P = Data() + Index * Bytes;
    switch (Bytes) {
    case 1: return *P;
    case 2: return ReadAt<S2>(P);
    default: return ReadAt<S4>(P);
    }
}

// Reads bits from the lowest of each byte upwards: 4 bits at index 2 of the byte 0xB4 give 13.
// BitIndex advances even past the end, where bits read as 0, but not for an invalid BitLength.
U4 TWave::GetSample(U1 BitLength, U8& BitIndex) const {
    if (BitLength < 1 || BitLength > 31) return 0;
    const U1* P = Data();
    const U8 TotalBits = U8(FDataBytes) * 8;
    U4 Value = 0;
    for (U1 I = 0; I < BitLength; ++I) {
        const U8 Bit = BitIndex + I;
        if (P != nullptr && Bit < TotalBits && ((P[Bit / 8] >> (Bit % 8)) & 1)) Value |= U4(1) << I;
    }
    BitIndex += BitLength;
    return Value;
}

// Overwrites two bytes at a byte offset, not a sample index; the data never grows, and a value
// that would not fit is dropped.
void TWave::AddSample(U8 Offset, S2 Value) {
    if (FImage.empty() || Offset + 2 > U8(FDataBytes)) return;
    WriteAt<S2>(Data() + Offset, Value);
}

// The gains are 16.16, so 65536 leaves a sample unchanged. Formats other than 8 or 16 bits with
// one or two channels return a silent wave of the same frame count.
std::unique_ptr<TWave> TWave::ConvertChannels(U2 NewChannels, S4 Left, S4 Right) const {
    auto Result = std::make_unique<TWave>(NewChannels, FFormat.BitsPerSample, FFormat.SampleRate);
    Result->SetSampleCount(FSampleCount);
    const U2 Bits = FFormat.BitsPerSample;
    const U2 From = FFormat.Channels;
    if ((Bits != 8 && Bits != 16) || From < 1 || From > 2 || NewChannels < 1 || NewChannels > 2) return Result;
    const U4 Frames = FramesPresent();
    // A file without data has no sample image to read from.
    if (Frames == 0) return Result;
    // 8-bit samples are centred on 0 before scaling; otherwise a gain would shift the silence
    // level too.
    const S8 Offset = Bits == 8 ? 128 : 0;
    const U1* Src = Data();
    U1* Dst = Result->Data();
    auto In = [&](U8 I) -> S8 { return (Bits == 8 ? S8(Src[I]) : S8(ReadAt<S2>(Src + 2 * I))) - Offset; };
    auto Out = [&](U8 I, S8 V) {
        if (Bits == 8)
            Dst[I] = Saturate<U1>(V + Offset);
        else
            WriteAt<S2>(Dst + 2 * I, Saturate<S2>(V));
    };
    // Mono to mono is a plain copy and ignores the gains.
    if (From == NewChannels && From == 1) {
        std::memcpy(Dst, Src, std::size_t(Frames) * FrameBytes());
        return Result;
    }
    for (U4 F = 0; F < Frames; ++F) {
        if (From == 1) {
            const S8 S = In(F);
            Out(2 * U8(F), Scaled(S, Left));
            Out(2 * U8(F) + 1, Scaled(S, Right));
        } else if (NewChannels == 2) {
            Out(2 * U8(F), Scaled(In(2 * U8(F)), Left));
            Out(2 * U8(F) + 1, Scaled(In(2 * U8(F) + 1), Right));
        } else {
            // Halving the sum keeps full gains in range: 1000 and 600 give 800.
            Out(F, (Scaled(In(2 * U8(F)), Left) + Scaled(In(2 * U8(F) + 1), Right)) / 2);
        }
    }
    return Result;
}

std::unique_ptr<TWave> TWave::ConvertBitsPerSample(U2 NewBitsPerSample) const {
    auto Result = std::make_unique<TWave>(FFormat.Channels, NewBitsPerSample, FFormat.SampleRate);
    Result->SetSampleCount(FSampleCount);
    const U2 Bits = FFormat.BitsPerSample;
    if ((Bits != 8 && Bits != 16) || (NewBitsPerSample != 8 && NewBitsPerSample != 16)) return Result;
    const U8 Samples = U8(FramesPresent()) * FFormat.Channels;
    if (Samples == 0) return Result;
    const U1* Src = Data();
    U1* Dst = Result->Data();
    if (Bits == NewBitsPerSample) {
        std::memcpy(Dst, Src, static_cast<std::size_t>(Samples * (Bits / 8)));
    } else if (Bits == 8) {
        // 200 becomes (200 - 128) * 256 = 18432.
        for (U8 I = 0; I < Samples; ++I) WriteAt<S2>(Dst + 2 * I, static_cast<S2>((S4(Src[I]) - 128) * 256));
    } else {
        // The division truncates toward zero, so -255 to 255 all become 128, while -32768 becomes
        // 0.
        for (U8 I = 0; I < Samples; ++I) Dst[I] = static_cast<U1>(ReadAt<S2>(Src + 2 * I) / 256 + 128);
    }
    return Result;
}

// Changes the label only; no samples are recalculated. One second recorded at 44100 Hz lasts two
// seconds when labelled 22050.
void TWave::ConvertSampleRate(U4 SampleRate) {
    FFormat.SampleRate = SampleRate;
    FFormat.BytesPerSecond = U4(FFormat.BytesPerSample) * SampleRate;
    // The image is written as a file as it stands, so it keeps the new label too.
    if (FFormatOffset != 0 && FFormatOffset + sizeof(FFormat) <= FPreDataSize)
        std::memcpy(FImage.data() + FFormatOffset, &FFormat, sizeof(FFormat));
}

// Pans by position: X = 200 in a width of 800 gives Left 49152 and Right 16384, together 65536.
// Without a width both sides get half.
void StereoGains(S4& Left, S4& Right, S4 X, S4 Width) {
    if (Width <= 0) {
        Left = Right = 32768;
        return;
    }
    // Wider than 32 bits, so a position far outside the area still ends at the limits.
    Left = static_cast<S4>(std::clamp<S8>((S8(Width) - X) * 65536 / Width, 0, 65536));
    Right = static_cast<S4>(std::clamp<S8>(S8(X) * 65536 / Width, 0, 65536));
}

// FileName ends up empty for an index out of range, an unset directory or a missing file. The name
// is appended directly, so SoundsDir must end with a separator.
void WinSoundFileName(int Index, TFileName& FileName) {
    FileName.clear();
    if (Index < 0 || Index >= int(SoundNames.size()) || SoundsDir.empty()) return;
    TFileName Candidate = SoundsDir + std::string(SoundNames[Index]) + ".wav";
    if (ExpandedFileExists(Candidate)) FileName = std::move(Candidate);
}

void PlayWinSound(int Index) {
    if (Index < 0 || Index >= int(SoundNames.size())) return;
    MainLogAdd("Play windows sound " + std::string(SoundNames[Index]) + ".", mlDebug);
    TFileName FileName;
    WinSoundFileName(Index, FileName);
    // A missing sound arrives here as an empty name, which PlayWaveFile logs and then ignores.
    PlayWaveFile(FileName);
}

void PlayWaveFile(const TFileName& FileName) {
    MainLogAdd("Play sound " + FileName + ".", mlDebug);
    if (FileName.empty()) return;
    TWave Wave;
    if (!Wave.ReadFromFile(ExpandPath(FileName))) return;
    // The result can be dropped because Play reports its own failure.
    Wave.Play();
}

void StopSound() {
    platform::StopSamples();
}
