/*
 * Exercises the process-wide Poco loggers after LoggerFormatter or LoggerInitializer has given
 * them an output: a capturing channel, standard error, a file or a UDP syslog listener. The
 * fixture clears outputs and resets levels, a set-up call installs a channel, records are logged,
 * and the result is read back from the target. Loggers live in one registry shared by the whole
 * process, so state left by one test would reach the next without that reset. Log files are
 * detached before they are read.
 */
#include "utility/LoggerFormatter.h"
#include "utility/LoggerInitializer.h"

#include "support/CapturingChannel.h"
#include "support/TempDirectory.h"

#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Path.h>
#include <Poco/Process.h>
#include <Poco/Timespan.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

using tarvo::test::CapturingChannel;
using tarvo::utility::LoggerFormatter;
using tarvo::utility::LoggerInitializer;

namespace {

std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string and no error, so a missing log shows up
    // as a failed comparison in the caller.
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

/// True when text begins with shape, where 'd' stands for any digit.
bool beginsWithShape(const std::string& text, const std::string& shape)
{
    if (text.size() < shape.size())
        return false;
    // A letter d in the shape stands for a digit even inside fixed text, so the words of a shape
    // must not contain one. The cast keeps std::isdigit defined for characters with a negative
    // value.
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

/// Every test starts and ends with loggers that have no output and the root at information.
class LoggerSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tarvo::test::detachAllLogChannels();
        Poco::Logger::root().setLevel(Poco::Message::PRIO_INFORMATION);
        // Fetching the logger creates it, so a set-up call made by a test meets a logger that
        // already exists. Its level is set separately because setLevel on the root does not reach
        // loggers created earlier.
        Poco::Logger::get("tarvo.test.Existing").setLevel(Poco::Message::PRIO_INFORMATION);
    }

    void TearDown() override { tarvo::test::detachAllLogChannels(); }

    // Takes the place of a real output: records pass through the formatter with the given pattern
    // and end in the returned channel, where a test reads them as texts or as messages.
    CapturingChannel::Ptr installCapture(const std::string& pattern = LoggerFormatter::DefaultFormat)
    {
        CapturingChannel::Ptr capture(new CapturingChannel);
        LoggerFormatter(pattern).initLogger(capture);
        return capture;
    }
};

/// Runs a block with the working directory switched to dir.
class WorkingDirectory
{
public:
    // The old directory is stored by the initializer, before the body changes it. The working
    // directory belongs to the whole process, so the destructor has to restore it for later tests.
    // EXPECT is used because the fatal ASSERT macros return and do not compile in a constructor.
    explicit WorkingDirectory(const std::string& dir)
        : _previous(Poco::Path::current())
    {
        EXPECT_EQ(::chdir(dir.c_str()), 0);
    }
    ~WorkingDirectory() { EXPECT_EQ(::chdir(_previous.c_str()), 0); }

private:
    std::string _previous;
};

} // namespace

TEST_F(LoggerSetup, InstallsOnRootExistingAndLaterLoggersWithDefaultPattern)
{
    Poco::Logger& existing = Poco::Logger::get("tarvo.test.Existing");
    auto capture = installCapture();

    // The three loggers get their output in different ways: the first existed before the set-up,
    // the second is created here and inherits from its parent, and the third is the root itself,
    // whose empty name prints as [].
    poco_information(existing, "from existing");
    poco_warning(Poco::Logger::get("tarvo.test.Later"), "from later");
    poco_information(Poco::Logger::root(), "from root");

    const auto texts = capture->texts();
    ASSERT_EQ(texts.size(), 3u);
    const std::string shape = "dddd-dd-dd dd:dd:dd.ddd I [tarvo.test.Existing] from existing";
    EXPECT_TRUE(beginsWithShape(texts[0], shape)) << texts[0];
    // The equal size shows that nothing follows the message, not even a line end.
    EXPECT_EQ(texts[0].size(), shape.size()) << texts[0];
    EXPECT_NE(texts[1].find(" W [tarvo.test.Later] from later"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find(" I [] from root"), std::string::npos) << texts[2];

    // Records carry file and line of the statement.
    EXPECT_NE(capture->messages()[0].getSourceFile(), nullptr);
    EXPECT_GT(capture->messages()[0].getSourceLine(), 0);
}

TEST_F(LoggerSetup, LaterSetUpReplacesOutputAndLeavesLevels)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_WARNING);
    auto first = installCapture("%t");
    auto second = installCapture("%t");
    EXPECT_EQ(Poco::Logger::root().getLevel(), Poco::Message::PRIO_WARNING);

    poco_warning(Poco::Logger::get("tarvo.test.Existing"), "line");
    // A new logger takes its level from its parent when it is created, here warning from the root,
    // so this record is dropped. The name must therefore not be used earlier in the process. The
    // existing logger keeps its own level, information, and passes the warning above.
    poco_information(Poco::Logger::get("tarvo.test.Later2"), "filtered by inherited level");
    EXPECT_TRUE(first->texts().empty());
    EXPECT_EQ(second->texts(), std::vector<std::string>{"line"});
}

TEST_F(LoggerSetup, ConsoleSetUpAnnouncesOnStandardError)
{
    ::testing::internal::CaptureStderr();
    // The bar in the pattern makes the expected text prove that the pattern was applied, not just
    // that the message was written.
    LoggerInitializer::initRootConsoleLogger("%s|%t");
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("|Console Logger Started"), std::string::npos) << output;
}

TEST_F(LoggerSetup, FileSetUpCreatesMissingDirectoriesAndAppends)
{
    tarvo::test::TempDirectory temp;
    const std::string path = temp.path() + "a/b/trace.log";
    {
        std::ofstream(temp.path() + "unused");
    }
    auto capture = installCapture();
    LoggerFormatter("%t").initRootFileLogger(path);
    EXPECT_TRUE(Poco::File(path).exists());

    poco_information(Poco::Logger::get("tarvo.test.Existing"), "first");
    // The second set-up opens the same path again; had it truncated the file, "first" would be
    // gone. This form writes no announcement of its own, so the file holds just the two lines.
    LoggerFormatter("%t").initRootFileLogger(path);
    poco_information(Poco::Logger::get("tarvo.test.Existing"), "second");
    tarvo::test::detachAllLogChannels(); // closes the file

    EXPECT_EQ(readFile(path), "first\nsecond\n");
    EXPECT_TRUE(capture->texts().empty()) << "the earlier output still received lines";
}

TEST_F(LoggerSetup, DefaultFileSetUpWritesPidFileInWorkingDirectory)
{
    tarvo::test::TempDirectory temp;
    {
        WorkingDirectory cwd(temp.path());
        // An empty path selects the default name, logfile_ followed by the process id and .txt,
        // relative to the working directory. The inner block returns to the old directory before
        // temp is destroyed.
        LoggerInitializer::initRootFileLogger("");
        tarvo::test::detachAllLogChannels();
    }
    const std::string content = readFile(temp.path() + fmt::format("logfile_{}.txt", Poco::Process::id()));
    EXPECT_NE(content.find(" I [] File Logger Started"), std::string::npos) << content;
}

TEST_F(LoggerSetup, UnopenableTargetsNeverMakeLogCallsThrow)
{
    tarvo::test::TempDirectory temp;
    const std::string blocker = temp.path() + "plain-file";
    {
        std::ofstream(blocker) << "x";
    }
    // A directory below a regular file can never exist.
    EXPECT_NO_THROW(LoggerFormatter().initRootFileLogger(blocker + "/sub/x.log"));
    // The set-up call and the later log call are checked separately, because a channel may open
    // its target only when the first record arrives.
    EXPECT_NO_THROW(poco_error(Poco::Logger::get("tarvo.test.Existing"), "lost line"));

    // An address that cannot be resolved (port out of range) fails only when the channel opens.
    EXPECT_NO_THROW(LoggerInitializer::initRootRemoteLogger("127.0.0.1:99999", "tarvo-test"));
    EXPECT_NO_THROW(poco_error(Poco::Logger::get("tarvo.test.Existing"), "lost line"));
}

TEST_F(LoggerSetup, RemoteSyslogSendsUdpDatagramsToTheListener)
{
    // Port 0 lets the system pick a free port, and address() then tells which one it was. The
    // socket is bound before the logger starts, so the datagrams wait in its buffer until they are
    // read.
    Poco::Net::DatagramSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    // With a limit of three seconds a datagram that never comes ends the test with a timeout
    // exception instead of blocking it forever.
    listener.setReceiveTimeout(Poco::Timespan(3, 0));
    const std::string address = listener.address().toString();

    LoggerInitializer::initRootRemoteLogger(address, "tarvo-test");
    poco_error(Poco::Logger::get("tarvo.test.Existing"), "remote line");

    char buffer[2048];
    const int first = listener.receiveBytes(buffer, sizeof(buffer));
    ASSERT_GT(first, 0);
    // Received octets carry no terminating zero, so the string is built from the returned count.
    const std::string announcement(buffer, static_cast<std::size_t>(first));
    // Facility user (1) and priority information (6): <14>, then the RFC 5424 version 1.
    EXPECT_EQ(announcement.rfind("<14>1 ", 0), 0u) << announcement;
    EXPECT_NE(announcement.find("tarvo-test"), std::string::npos) << announcement;
    EXPECT_NE(announcement.find("Remote Syslog Logger Started"), std::string::npos) << announcement;

    const int second = listener.receiveBytes(buffer, sizeof(buffer));
    ASSERT_GT(second, 0);
    const std::string line(buffer, static_cast<std::size_t>(second));
    // Facility 1 times 8 plus priority error (3) gives 11; the announcement's 14 is 8 plus 6.
    // rfind with position 0 looks at the start of the text alone.
    EXPECT_EQ(line.rfind("<11>1 ", 0), 0u) << line;
    EXPECT_NE(line.find("E [tarvo.test.Existing] remote line"), std::string::npos) << line;
}
