// The WAV writer's files read back from their own headers.
#include "voice_fixture.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

class WavWriterTest : public test::DataRootTest {
protected:
    QString path(const QString& name) const { return root() + QLatin1Char('/') + name; }
    // A file that cannot be opened reads as an empty array, which the size assertion in the test
    // catches before any header offset is used.
    static QByteArray bytes(const QString& file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

TEST_F(WavWriterTest, WritesAValid16kHzStereoFileWhoseSizesArePatchedAtPauseAndStop) {
    WavWriter w;
    ASSERT_TRUE(w.open(path("a.wav"), 16000, 2, 16));
    // One second of sound: 16000 frames of 2 channels at 2 bytes make 64000 bytes.
    QByteArray second(16000 * 2 * 2, '\0');
    // i is a byte offset, stepping one sample at a time. The ramp stays between 0 and 2998, within
    // qint16, and makes lost or shifted bytes visible where silence would not.
    for (int i = 0; i < second.size(); i += 2) qToLittleEndian<qint16>(qint16(i % 3000), second.data() + i);
    ASSERT_TRUE(w.write(second));
    ASSERT_TRUE(w.sync());  // a pause

    // Cut off here, the file already says how much it holds.
    std::optional<WavInfo> paused = WavInfo::read(path("a.wav"));
    // The writer is still open, so these sizes come from what sync() put on disk: 64000 bytes at
    // 64000 bytes a second are 1000 ms.
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->durationMs(), 1000);

    ASSERT_TRUE(w.write(second));  // resumed into the same file
    ASSERT_TRUE(w.write(second));
    EXPECT_EQ(w.close(), std::optional<QString>(path("a.wav")));

    const QByteArray file = bytes(path("a.wav"));
    // 44 header bytes and 192000 of samples make 192044. This is an ASSERT because the raw offsets
    // read below need those bytes.
    ASSERT_EQ(file.size(), 44 + 3 * second.size());
    std::optional<WavInfo> info = WavInfo::parse(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sampleRate, 16000);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->bitsPerSample, 16);
    EXPECT_EQ(info->dataBytes, 3 * second.size());
    EXPECT_EQ(info->durationMs(), 3000);
    // The RIFF size leaves out the first 8 bytes of the file: 192044 - 8 = 192036.
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8)) << "RIFF size";
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 28), 16000u * 4) << "byte rate";
    EXPECT_EQ(file.mid(44, second.size()), second) << "the samples as written";
}

TEST(WavHeader, RefusesWhatIsNotPcmWavAndNeverReadsPastTheBytes) {
    const QByteArray good = test::silenceWav(1);
    QByteArray float32 = good;
    // Offset 20 holds the format tag, where 1 is PCM and 3 is floating point.
    qToLittleEndian<quint16>(3, float32.data() + 20);
    QByteArray huge = good;
    qToLittleEndian<quint32>(0xFFFFFFF0u, huge.data() + 40);  // the data chunk claims 4 GiB
    QByteArray hugeFmt = good;
    qToLittleEndian<quint32>(0xFFFFFFF0u, hugeFmt.data() + 16);
    EXPECT_FALSE(WavInfo::parse(QByteArray()));
    // The explicit length keeps the zero bytes. Without it the array would end after "RIFF" and
    // the wrong form type would go untested.
    EXPECT_FALSE(WavInfo::parse(QByteArray("RIFF\0\0\0\0AVI ", 12)));
    EXPECT_FALSE(WavInfo::parse(float32));
    EXPECT_FALSE(WavInfo::parse(good.left(30)));
    EXPECT_FALSE(WavInfo::parse(hugeFmt));
    // An oversized data chunk is accepted and shortened, while the oversized fmt chunk above is
    // refused.
    ASSERT_TRUE(WavInfo::parse(huge));
    EXPECT_EQ(WavInfo::parse(huge)->dataBytes, good.size() - 44) << "cut to the bytes present";
}

}  // namespace
