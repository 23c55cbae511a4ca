/*
 * Has frames judged by outside programs: dissect writes them as a hex dump, lets text2pcap turn
 * that into a capture, has tshark print the chosen fields as one line per packet, and parses the
 * lines into Dissection records. The intermediate files live in a temporary directory that lasts
 * until dissect returns or throws. A failed or overlong tool, an odd column count or a wrong
 * number of packets ends in std::runtime_error, so a returned list matches the frames by position.
 * Call available first to learn whether the programs are installed.
 */
#include "support/TsharkPeer.h"

#include "support/TempDirectory.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvo::test {

namespace {

// tshark's expert severities (epan/proto.h): PI_WARN and PI_ERROR.
constexpr const char* SeverityWarning = "6291456";
// Both severities are compared as text, so they must stay in the decimal form that tshark prints.
constexpr const char* SeverityError = "8388608";
// Joins several occurrences of one field; none of the dissected texts holds it.
constexpr char Aggregator = '|';

// Keeps empty parts, but an empty text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline does not report an empty part after the last separator. Without this, a line ending
    // in an empty _ws.malformed column would come out one column short.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

bool onPath(const char* program)
{
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

/// Runs a shell command whose words are fixed by this file or are paths of our own temporary
/// directory; returns its standard output and exit status.
std::string run(const std::string& command, int& status)
{
    std::string output;
    // Only standard output comes through the pipe; the commands send their error output to a file,
    // which dissect quotes when they fail.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run: " + command);
    std::array<char, 4096> chunk{};
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), n);
    // This is a wait status rather than a plain exit code, so callers only compare it with 0.
    status = ::pclose(pipe);
    return output;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each frame starts again at offset 000000, which is how text2pcap recognises a new packet. A
// frame of 20 octets gives lines at 000000 and 000010; an empty frame gives none.
void writeHexDump(std::ostream& out, const std::vector<std::uint8_t>& frame)
{
    static const char* digits = "0123456789abcdef";
    for (std::size_t offset = 0; offset < frame.size(); offset += 16)
    {
        char prefix[24];
        std::snprintf(prefix, sizeof(prefix), "%06zx", offset);
        out << prefix;
        for (std::size_t i = offset; i < frame.size() && i < offset + 16; ++i)
            out << ' ' << digits[frame[i] >> 4] << digits[frame[i] & 0x0F];
        out << '\n';
    }
}

} // namespace

std::string TsharkPeer::Dissection::operator[](const std::string& field) const
{
    auto it = fields.find(field);
    return it == fields.end() ? std::string() : it->second;
}

std::string TsharkPeer::Dissection::describe() const
{
    std::string text = malformed ? "malformed;" : "";
    for (const auto& e : errors)
        text += " error: " + e + ";";
    for (const auto& w : warnings)
        text += " warning: " + w + ";";
    return text;
}

bool TsharkPeer::available(std::string* why)
{
    // timeout is needed as well because both tool commands start with it. The first missing
    // program ends the search, so why names just that one.
    for (const char* program : {"tshark", "text2pcap", "timeout"})
    {
        if (!onPath(program))
        {
            if (why)
                *why = std::string(program) + " is not installed (scripts/install-deps.sh installs it)";
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> TsharkPeer::tunnelingRequest(const std::vector<std::uint8_t>& cemi)
{
    // Six octets of header and four of connection header precede the message: 11 octets of cEMI
    // give a total of 21, written as 0x00 0x15.
    const std::size_t total = 10 + cemi.size();
    std::vector<std::uint8_t> datagram{0x06, 0x10, 0x04, 0x20, static_cast<std::uint8_t>(total >> 8),
                                       static_cast<std::uint8_t>(total & 0xFF), 0x04, 0x01, 0x00, 0x00};
    datagram.insert(datagram.end(), cemi.begin(), cemi.end());
    return datagram;
}

std::string TsharkPeer::hexNumber(unsigned value, int digits)
{
    char text[16];
    // hexNumber(0x1A, 4) gives "0x001a"; a value with more digits than asked for is not cut.
    std::snprintf(text, sizeof(text), "0x%0*x", digits, value);
    return text;
}

std::vector<TsharkPeer::Dissection> TsharkPeer::dissect(const std::vector<std::vector<std::uint8_t>>& frames,
                                                        Carrier carrier, const std::vector<std::string>& fields,
                                                        std::chrono::seconds limit)
{
    if (frames.empty())
        return {};
    TempDirectory dir;
    const std::string text = dir.path() + "frames.txt";
    const std::string capture = dir.path() + "frames.pcapng";
    const std::string errors = dir.path() + "stderr.txt";
    {
        // The inner scope closes the stream, so the whole dump is on disk before text2pcap reads
        // it.
        std::ofstream out(text);
        for (const auto& frame : frames)
            writeHexDump(out, carrier == Carrier::CemiInTunnelUdp ? tunnelingRequest(frame) : frame);
    }
    const std::string seconds = std::to_string(limit.count());
    // text2pcap puts made-up transport headers with these ports before each frame; both UDP
    // carriers share the -u form.
    const std::string transport = carrier == Carrier::KnxNetIpTcp ? "-T 3671,3671" : "-u 3671,3671";
    int status = 0;
    run("timeout " + seconds + " text2pcap -q " + transport + " '" + text + "' '" + capture + "' 2>'" + errors + "'",
        status);
    if (status != 0)
        throw std::runtime_error("text2pcap failed: " + readFile(errors));

    // frame.number is the first column and the three expert columns follow the requested fields,
    // an order the parsing below relies on.
    std::string command = "timeout " + seconds + " tshark -n -r '" + capture +
                          "' -o tcp.analyze_sequence_numbers:FALSE -T fields -E separator=/t -E occurrence=a"
                          " -E aggregator='" +
                          std::string(1, Aggregator) + "' -e frame.number";
    // The name is put between single quotes for the shell, so it must not contain one itself.
    for (const auto& field : fields)
        command += " -e '" + field + "'";
    command += " -e _ws.expert.severity -e _ws.expert.message -e _ws.malformed 2>'" + errors + "'";
    const std::string output = run(command, status);
    if (status != 0)
        throw std::runtime_error("tshark failed: " + readFile(errors));

    std::vector<Dissection> result;
    for (const auto& line : split(output, '\n'))
    {
        if (line.empty())
            continue;
        const auto columns = split(line, '\t');
        // Two requested fields make six columns: frame number, the two fields, severity, message
        // and malformed.
        if (columns.size() != fields.size() + 4)
            throw std::runtime_error("tshark printed an unexpected line: " + line + "\n" + readFile(errors));
        Dissection d;
        for (std::size_t i = 0; i < fields.size(); ++i)
        {
            // The offset of 1 skips frame.number. Callers get commas between occurrences, while
            // the expert columns are split at the original aggregator.
            std::string value = columns[i + 1];
            for (char& c : value)
                if (c == Aggregator)
                    c = ',';
            d.fields[fields[i]] = value;
        }
        const auto severities = split(columns[fields.size() + 1], Aggregator);
        const auto messages = split(columns[fields.size() + 2], Aggregator);
        // Severities and messages pair up by position; a missing message becomes an empty text,
        // and other severities are dropped.
        for (std::size_t i = 0; i < severities.size(); ++i)
        {
            const std::string message = i < messages.size() ? messages[i] : std::string();
            if (severities[i] == SeverityError)
                d.errors.push_back(message);
            else if (severities[i] == SeverityWarning)
                d.warnings.push_back(message);
        }
        d.malformed = !columns[fields.size() + 3].empty();
        result.push_back(std::move(d));
    }
    if (result.size() != frames.size())
        throw std::runtime_error("tshark returned " + std::to_string(result.size()) + " packets for " +
                                 std::to_string(frames.size()) + " frames");
    return result;
}

} // namespace tarvo::test
