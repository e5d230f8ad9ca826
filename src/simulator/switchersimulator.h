#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace simulator {

/// A switcher on a byte stream, for tests, demonstrations and users without hardware. It keeps a
/// video and an audio plane and applies what the program sends: matrix switch ("02<03!"),
/// select input and output ("I3!", "O2[!", "OAL!", also chained as "I3O2<I4O1<!"), multi switch
/// (port characters, an optional type character, '#'). It answers "*!" with a status reply and
/// "*?!" with a model reply; "*" + letter + "!" sets its address; anything else is ignored.
/// Commands count when addressed to '*', to its own address (either case) or to no address.
/// Blanks and control bytes between commands are skipped; a multi switch needs its address.
class SwitcherSimulator {
public:
    static constexpr int kMaxCommand = 4096;

    explicit SwitcherSimulator(const QString &model = QStringLiteral("VGA-8x4"),
                               QChar address = QLatin1Char('A'));

    /// Takes bytes from the line; returns the switcher's answers to the commands they complete.
    QByteArray feed(const QByteArray &bytes);

    QChar address() const { return m_address; }
    QString model() const { return m_model; }
    int inPorts() const { return m_inPorts; }
    int outPorts() const { return m_outPorts; }
    /// The input routed to `output` (1..outPorts) on each plane; 0 for another output.
    int video(int output) const;
    int audio(int output) const;

    /// The answer to "*!": address, ':', then per output the video inputs, then the audio inputs
    /// (two digits each, or 't' and three digits each when a side has 100 ports or more).
    QByteArray statusReply() const;
    /// The answer to "*?!": address, ':', model text.
    QByteArray modelReply() const;

private:
    void execute(const QByteArray &command, bool binary, QByteArray &replies);
    bool executeText(const QByteArray &body);
    void route(int output, int input, char mode);

    QString m_model;
    QChar m_address;
    int m_inPorts = 4;
    int m_outPorts = 2;
    std::vector<int> m_video;
    std::vector<int> m_audio;
    int m_selectedInput = 1;
    QByteArray m_buffer;
};

} // namespace simulator
