// Writes the seed corpora of the fuzz targets into the corpus folder given as the only
// argument (fuzz/corpus): valid frames of every kind from the tests' wire vectors, in each form
// a target reads them, and a few texts. A file already there is rewritten; nothing is removed,
// so the regression inputs kept beside the seeds stay.

#include "support/KeyTelegrams.h"
#include "support/OddFraming.h"
#include "support/WireVectors.h"

#include "access/core/TransportPacket.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortTransport.h"
#include "frame/ft12/AckFrame.h"
#include "frame/ft12/FixedLengthFrame.h"
#include "frame/ft12/VariableLengthFrame.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "frame/knx/TelegramFactory.h"
#include "frame/stack_rpc/ZdRpcPacket.h"
#include "knx/TelegramConverter.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tarvo::test::Bytes;
using tarvo::test::WireVector;

namespace {

/// A file name of letters, digits, '-', '_' and '.' only.
std::string fileName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    return "seed-" + out;
}

void write(const fs::path& folder, const std::string& name, const Bytes& octets)
{
    fs::create_directories(folder);
    std::ofstream out(folder / fileName(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(octets.data()), static_cast<std::streamsize>(octets.size()));
}

void writeText(const fs::path& folder, const std::string& name, const std::string& text)
{
    write(folder, name, Bytes(text.begin(), text.end()));
}

bool isLinkFrame(const Bytes& octets)
{
    return !octets.empty() && (octets[0] == 0x11 || octets[0] == 0x29 || octets[0] == 0x2E);
}

/// The collection as "key:value,..." text, the form createPropertyCollection reads.
std::string collectionText(const tarvo::utility::PropertyCollection& collection)
{
    std::vector<std::string> keys;
    collection.keys(keys);
    std::string text;
    for (const std::string& key : keys)
    {
        const Poco::Dynamic::Var value = collection.getProperty(key);
        if (value.isArray() || value.isStruct())
            continue;
        std::string shown;
        try
        {
            shown = value.convert<std::string>();
        }
        catch (const Poco::Exception&)
        {
            continue;
        }
        if (shown.find_first_of(",:") != std::string::npos)
            continue;
        text += (text.empty() ? "" : ",") + key + ":" + shown;
    }
    return text;
}

/// Datagrams as the tunnelling target reads them: each a two-octet length and its octets.
Bytes datagrams(const std::vector<Bytes>& list)
{
    Bytes out;
    for (const Bytes& datagram : list)
    {
        out.push_back(static_cast<std::uint8_t>(datagram.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(datagram.size()));
        out.insert(out.end(), datagram.begin(), datagram.end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path corpus(argv[1]);

    for (const WireVector& vector : tarvo::test::cemiWireVectors())
    {
        write(corpus / "frame_views", "cemi-" + vector.name, vector.octets);
        write(corpus / "knx_telegram", "cemi-" + vector.name, vector.octets);
        if (isLinkFrame(vector.octets))
        {
            Bytes emi;
            try
            {
                tarvo::knx::TelegramConverter::convertEmiCToEmi1(vector.octets, emi);
                write(corpus / "knx_telegram", "emi1-" + vector.name, emi);
                tarvo::knx::TelegramConverter::convertEmiCToEmi2(vector.octets, emi);
                write(corpus / "knx_telegram", "emi2-" + vector.name, emi);
            }
            catch (const Poco::Exception&)
            {
                // An NPDU longer than the EMI length nibble has no EMI form.
            }
        }
        std::vector<std::shared_ptr<tarvo::access::TransportPacket>> reports;
        tarvo::access::UsbPort::createReports(reports, vector.octets, 1, 3);
        Bytes transfer;
        for (const auto& report : reports)
            transfer.insert(transfer.end(), report->getBuffer().begin(), report->getBuffer().end());
        write(corpus / "usb_report", "cemi-" + vector.name, transfer);
    }
    {
        // A transfer of several reports.
        std::vector<std::shared_ptr<tarvo::access::TransportPacket>> reports;
        Bytes body(200);
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<std::uint8_t>(i);
        tarvo::access::UsbPort::createReports(reports, body, 1, 3);
        Bytes transfer;
        for (const auto& report : reports)
            transfer.insert(transfer.end(), report->getBuffer().begin(), report->getBuffer().end());
        write(corpus / "usb_report", "four-reports", transfer);
    }
    write(corpus / "frame_views", "ft12-ack", tarvo::frame::ft12::AckFrame().getVector());
    write(corpus / "frame_views", "ft12-fixed", tarvo::frame::ft12::FixedLengthFrame().getVector());
    write(corpus / "frame_views", "ft12-variable", tarvo::frame::ft12::VariableLengthFrame().getVector());
    write(corpus / "frame_views", "stack-rpc-header", tarvo::frame::stack_rpc::ZdRpcPacket().getVector());

    for (const WireVector& vector : tarvo::test::knxNetIpWireVectors())
        write(corpus / "knxnetip_datagram", vector.name, vector.octets);

    // What the routing group carries: every link-layer cEMI telegram as a routing indication and
    // as a system broadcast, a secured frame, a timer notify, a search request and a datagram the
    // routing port does not expect.
    const auto ipFrame = [](std::uint16_t serviceType, const Bytes& body) {
        const tarvo::frame::knxnetip::KnxNetIpFrame frame(static_cast<tarvo::knx::ServiceType>(serviceType), body);
        return Bytes(frame.getPointer(), frame.getPointer() + frame.getSize());
    };
    for (const WireVector& vector : tarvo::test::cemiWireVectors())
    {
        if (!isLinkFrame(vector.octets))
            continue;
        write(corpus / "routing_port", "indication-" + vector.name, ipFrame(0x0530, vector.octets));
        write(corpus / "routing_port", "system-broadcast-" + vector.name, ipFrame(0x0533, vector.octets));
    }
    write(corpus / "routing_port", "secure-wrapper", ipFrame(0x0950, Bytes(40, 0x5A)));
    write(corpus / "routing_port", "timer-notify", ipFrame(0x0955, Bytes(30, 0x00)));
    write(corpus / "routing_port", "search-request", ipFrame(0x0201, {0x08, 0x01, 0xE0, 0x00, 0x17, 0x0C, 0x0E, 0x57}));
    write(corpus / "routing_port", "unexpected-tunneling-ack", ipFrame(0x0421, {0x04, 0x15, 0x09, 0x00}));

    // What the server of a tunnelling connection sends (channel 21, counters from 0): requests
    // carrying the cEMI vectors, the sequence rules, other channels, the server's answers,
    // disconnect requests, feature frames and datagrams whose header disagrees with their size.
    {
        const auto tunnelingRequest = [&](std::uint8_t channel, std::uint8_t counter, const Bytes& cemi) {
            Bytes body{0x04, channel, counter, 0x00};
            body.insert(body.end(), cemi.begin(), cemi.end());
            return ipFrame(0x0420, body);
        };
        const auto feature = [&](std::uint16_t serviceType, std::uint8_t counter, const Bytes& service) {
            Bytes body{0x04, 0x15, counter, 0x00};
            body.insert(body.end(), service.begin(), service.end());
            return ipFrame(serviceType, body);
        };
        const fs::path folder = corpus / "tunneling_receive";
        const auto vector = [](const std::string& name) {
            return tarvo::test::wireVector(tarvo::test::knxNetIpWireVectors(), name).octets;
        };
        const auto cemi = [](const std::string& name) {
            return tarvo::test::wireVector(tarvo::test::cemiWireVectors(), name).octets;
        };
        const Bytes groupWrite = cemi("GroupValueWrite");
        for (const char* name : {"GroupValueWrite", "GroupValueWrite RF", "GroupValueWrite extended",
                                 "L_Busmon.ind standard", "M_PropRead.con", "T_Data_Connected.ind"})
            write(folder, "request-" + std::string(name), datagrams({tunnelingRequest(0x15, 0, cemi(name))}));
        write(folder, "counters-next-repeat-skip",
              datagrams({tunnelingRequest(0x15, 0, groupWrite), tunnelingRequest(0x15, 1, groupWrite),
                         tunnelingRequest(0x15, 1, groupWrite), tunnelingRequest(0x15, 7, groupWrite),
                         tunnelingRequest(0x15, 2, groupWrite)}));
        write(folder, "other-channel", datagrams({tunnelingRequest(0x09, 0, groupWrite)}));
        write(folder, "server-answers",
              datagrams({vector("tunnelling ack: channel 21, sequence 9"),
                         vector("connection state response: channel 21, no error"),
                         vector("connect response: channel 21, tunnel 1.1.10"),
                         vector("disconnect response: channel 21, no error"),
                         vector("device configuration request: property read")}));
        write(folder, "disconnect-then-request",
              datagrams({vector("disconnect request: channel 21"), tunnelingRequest(0x15, 0, groupWrite)}));
        write(folder, "features",
              datagrams({feature(0x0425, 0, {0x03, 0x00, 0x01}), feature(0x0425, 1, {0x06, 0x00, 0x11, 0x05}),
                         feature(0x0423, 2, {0x07, 0x00, 0x00, 0xF8}), feature(0x0425, 3, {0x06, 0x00, 0x11})}));
        Bytes cut = tunnelingRequest(0x15, 0, groupWrite);
        cut.pop_back();
        Bytes padded = tunnelingRequest(0x15, 0, groupWrite);
        padded.push_back(0x00);
        write(folder, "cut-and-padded", datagrams({cut, padded, tunnelingRequest(0x15, 0, Bytes(320, 0x2E))}));
    }

    const tarvo::utility::PropertyCollection none;
    const tarvo::frame::knx::TelegramFactory::Builder* builders = tarvo::frame::knx::TelegramFactory::builders();
    for (std::size_t i = 0; i < tarvo::frame::knx::TelegramFactory::builderCount(); ++i)
    {
        tarvo::utility::PropertyCollection decoded;
        builders[i].build(none)->toPropertyCollection(decoded);
        writeText(corpus / "property_text", builders[i].name,
                  std::string(builders[i].name) + "\n" + collectionText(decoded));
    }
    for (const char* service : {"DataGroup", "DataIndividual", "DataConnected", "Connect", "Ack"})
        writeText(corpus / "property_text", service,
                  std::string(service) + "\nMessageCode:17,Source:4353,Destination:2305,HopCount:6,SeqNo:3");

    const char* addresses[] = {"1.1.5", "15.15.255", "0.0.0", "1/2/3", "31/7/255", "31/2047", "0x1105",
                               "1105", "FFFF", "12345678901234567890", "0x", "1..5", "caf\xc3\xa9"};
    for (std::size_t i = 0; i < sizeof addresses / sizeof addresses[0]; ++i)
        writeText(corpus / "address_text", "text-" + std::to_string(i), addresses[i]);

    // Datapoint values of 1 to 14 octets, and identifiers.
    for (std::size_t n = 1; n <= 14; ++n)
    {
        Bytes value(n);
        for (std::size_t i = 0; i < n; ++i)
            value[i] = static_cast<std::uint8_t>(0x41 + 7 * i);
        write(corpus / "dpt_decode", "value-" + std::to_string(n), value);
    }
    for (const char* id : {"DPT-1", "DPT-9.001", "DPT-16.000", "DPT-232.600"})
        writeText(corpus / "dpt_decode", id, id);

    // The masking: each key-bearing telegram on each carrier, whole and cut, the tunnelling
    // request behind and before the odd octets of each odd framing of a group telegram, and the
    // FDSK telegrams with an FDSK of two datagram headers behind junk that takes in the request's
    // first octet, or in a request of a header length the reader refuses, so that a stream
    // reader cuts the FDSK into frames out of step.
    {
        const fs::path folder = corpus / "key_masking";
        const auto withFdsk = [](std::uint8_t telegram, std::uint8_t carrier, const std::vector<std::size_t>& cuts,
                                 const Bytes& before, const Bytes& behind, const Bytes& fdsk) {
            Bytes out{telegram, carrier, 0x5A, 0xC3, 0x96, 0x0F};
            out.insert(out.end(), fdsk.begin(), fdsk.end());
            out.push_back(static_cast<std::uint8_t>(cuts.size()));
            for (const std::size_t cut : cuts)
                out.insert(out.end(), {static_cast<std::uint8_t>(cut >> 8), static_cast<std::uint8_t>(cut)});
            out.insert(out.end(), {static_cast<std::uint8_t>(before.size() >> 8), static_cast<std::uint8_t>(before.size())});
            out.insert(out.end(), before.begin(), before.end());
            out.insert(out.end(), behind.begin(), behind.end());
            return out;
        };
        Bytes countingFdsk;
        for (std::uint8_t i = 0; i < 16; ++i)
            countingFdsk.push_back(static_cast<std::uint8_t>(0xC0 + i));
        const auto input = [&](std::uint8_t telegram, std::uint8_t carrier, const std::vector<std::size_t>& cuts,
                               const Bytes& before, const Bytes& behind) {
            return withFdsk(telegram, carrier, cuts, before, behind, countingFdsk);
        };
        const char* carriers[] = {"cemi", "tunnelling", "device-configuration", "routing", "usb"};
        const std::size_t kinds = tarvo::test::keyTelegrams(Bytes(4), Bytes(16)).size();
        for (std::uint8_t carrier = 0; carrier < 5; ++carrier)
            for (std::uint8_t kind = 0; kind < kinds; ++kind)
            {
                const std::string name = std::string(carriers[carrier]) + "-" + std::to_string(kind);
                write(folder, name, input(kind, carrier, {}, {}, {}));
                write(folder, name + "-cut", input(kind, carrier, {12, 30}, {}, {}));
            }
        const Bytes groupWrite{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81};
        for (const tarvo::test::OddFraming::Case& framing : tarvo::test::OddFraming::cases())
        {
            const Bytes odd = framing.stream({0x0420, {0x04, 0x01, 0x00, 0x00}, groupWrite});
            if (odd.empty() || odd.size() > 0x1100)
                continue;
            write(folder, std::string("after-") + framing.name, input(0, 1, {}, odd, {}));
            write(folder, std::string("before-") + framing.name, input(1, 1, {7}, {}, odd));
        }
        const Bytes headerFdsk{0x06, 0x10, 0xD2, 0xD3, 0x00, 0x08, 0xD6, 0xD7,
                               0x06, 0x10, 0x02, 0x08, 0x00, 0x08, 0xDE, 0xDF};
        const Bytes junkTakingTheHeader{0x01, 0x02, 0x03, 0x06, 0x10, 0x04, 0xFF, 0x00};
        const std::vector<tarvo::test::KeyTelegram> telegrams = tarvo::test::keyTelegrams(Bytes(4), headerFdsk);
        for (std::uint8_t kind = 0; kind < telegrams.size(); ++kind)
        {
            if (telegrams[kind].key != headerFdsk)
                continue;
            // The FDSK ends the datagram behind the junk: a read may also end with its first
            // frame, 8 octets before the end of the octets.
            const std::size_t end = junkTakingTheHeader.size() + 10 + telegrams[kind].cemi.size();
            const std::string name = "resync-" + std::to_string(kind);
            write(folder, name, withFdsk(kind, 1, {}, junkTakingTheHeader, {}, headerFdsk));
            write(folder, name + "-cut", withFdsk(kind, 1, {end - 8}, junkTakingTheHeader, {}, headerFdsk));
            // The datagram itself with a header length of 5, which the reader drops as junk.
            write(folder, name + "-refused", withFdsk(kind, 0x51, {}, {}, {}, headerFdsk));
        }
    }
    return 0;
}
