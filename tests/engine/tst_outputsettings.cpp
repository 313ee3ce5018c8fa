#include "engine/outputsettings.h"
#include "support/testenv.h"

#include <QCoreApplication>

// The per-format output settings, read back key by key; no engine needed.
class TestOutputSettings : public QObject
{
    Q_OBJECT

private:
    static QString str(obs_data_t *s, const char *key) { return QString::fromUtf8(obs_data_get_string(s, key)); }

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("videoEncoder");
        QTest::addColumn<int>("videoEncoderId");
        QTest::addColumn<QString>("audioEncoder");
        QTest::addColumn<int>("audioEncoderId");

        QTest::newRow("MP4") << 0 << "mp4" << "video/mp4" << "libx264" << 27 << "aac" << 86018;
        QTest::newRow("AVI") << 1 << "avi" << "video/avi" << "mpeg4" << 12 << "libmp3lame" << 86017;
        QTest::newRow("FLV") << 2 << "flv" << "video/flv" << "flv" << 21 << "libmp3lame" << 86017;
        // The GIF is written from a lossless intermediate once the output stops.
        QTest::newRow("GIF") << 3 << "gif.part.mkv" << "video/x-matroska" << "utvideo" << -1 << "pcm_s16le" << -1;
        QTest::newRow("MP3") << 4 << "mp3" << "audio/mpeg" << "png" << 61 << "libmp3lame" << 86017;
        QTest::newRow("AAC") << 5 << "aac" << "audio/aac" << "none" << -1 << "aac" << 86018;
        QTest::newRow("FLAC") << 6 << "flac" << "audio/flac" << "png" << 61 << "flac" << 86028;
        QTest::newRow("index 7 is MP4") << 7 << "mp4" << "video/mp4" << "libx264" << 27 << "aac" << 86018;
        QTest::newRow("index -1 is MP4") << -1 << "mp4" << "video/mp4" << "libx264" << 27 << "aac" << 86018;
    }

    void formats()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(QString, mime);
        QFETCH(QString, videoEncoder);
        QFETCH(int, videoEncoderId);
        QFETCH(QString, audioEncoder);
        QFETCH(int, audioEncoderId);

        OBSDataAutoRelease s = outputsettings::makeSettings(format, "/tmp/Recording_x", 1365, 767, 30, 4);
        QCOMPARE(str(s, "url"), "/tmp/Recording_x." + extension);
        QCOMPARE(str(s, "format_name"), extension == "gif.part.mkv" ? QStringLiteral("matroska") : extension);
        QCOMPARE(str(s, "format_mime_type"), mime);
        // Every format hands each packet to the system at once; the MP4 is written in fragments.
        const QStringList muxer = str(s, "muxer_settings").split(' ');
        QVERIFY2(muxer.contains("flush_packets=1"), qPrintable(muxer.join(' ')));
        QCOMPARE(muxer.contains("frag_duration=500000"), extension == "mp4");
        QCOMPARE(str(s, "video_encoder"), videoEncoder);
        QCOMPARE(obs_data_has_user_value(s, "video_encoder_id"), videoEncoderId >= 0);
        if (videoEncoderId >= 0)
            QCOMPARE(obs_data_get_int(s, "video_encoder_id"), videoEncoderId);
        QCOMPARE(str(s, "audio_encoder"), audioEncoder);
        QCOMPARE(obs_data_has_user_value(s, "audio_encoder_id"), audioEncoderId >= 0);
        QCOMPARE(obs_data_has_user_value(s, "audio_bitrate"), audioEncoderId >= 0);
        if (audioEncoderId >= 0) {
            QCOMPARE(obs_data_get_int(s, "audio_encoder_id"), audioEncoderId);
            QCOMPARE(obs_data_get_int(s, "audio_bitrate"), 192);
        }

        const int effective = outputsettings::effectiveFormat(format);
        if (effective <= 3) { // video formats: the even size, GOP fps x 10, bitRate x 1024
            QCOMPARE(obs_data_get_int(s, "scale_width"), 1366);
            QCOMPARE(obs_data_get_int(s, "scale_height"), 768);
            QCOMPARE(obs_data_get_int(s, "gop_size"), 300);
            QCOMPARE(obs_data_get_int(s, "video_bitrate"), 4096);
            QVERIFY(obs_data_get_bool(s, "video"));
        } else if (effective == 5) {
            QVERIFY(obs_data_has_user_value(s, "video"));
            QVERIFY(!obs_data_get_bool(s, "video"));
            QVERIFY(!obs_data_has_user_value(s, "scale_width"));
        } else { // MP3 and FLAC keep a 2 x 2 picture stream
            QCOMPARE(obs_data_get_int(s, "scale_width"), 2);
            QCOMPARE(obs_data_get_int(s, "scale_height"), 2);
            QCOMPARE(obs_data_get_int(s, "video_bitrate"), 1024);
            QVERIFY(!obs_data_has_user_value(s, "gop_size"));
        }
        if (effective == 3) {
            QVERIFY(obs_data_has_user_value(s, "audio"));
            QVERIFY(!obs_data_get_bool(s, "audio"));
        } else {
            QVERIFY(!obs_data_has_user_value(s, "audio"));
        }
        // Only x264 holds frames back that a stop would lose.
        QCOMPARE(str(s, "video_settings"), effective == 0 ? QStringLiteral("tune=zerolatency") : QString());
    }

    void evenSizes_data()
    {
        QTest::addColumn<uint>("size");
        QTest::addColumn<uint>("even");
        QTest::newRow("odd") << 1365u << 1366u;
        QTest::newRow("even") << 1366u << 1366u;
        QTest::newRow("one") << 1u << 2u;
    }

    void evenSizes()
    {
        QFETCH(uint, size);
        QFETCH(uint, even);
        QCOMPARE(outputsettings::evenSize(size), even);
    }
};

NORVEL_TEST_MAIN(TestOutputSettings, QCoreApplication)
#include "tst_outputsettings.moc"
