// Stress program: hands damaged and hostile states to the built VST3 plug-in through the VST3
// setState, as a host restoring projects does, and after each processes a few blocks of a
// sine. It checks that nothing crashes or hangs, that setState returns promptly, that the
// output stays finite and no louder than the restored chain's largest legitimate gain, and
// that the parameters read as the host expects. Every state that fails is saved as a file
// that --replay runs again.
//
//   hostile_states [--count N] [--seed S] [--blocks N] [--limit SECONDS] [--save FOLDER]
//                  [--model FILE] [--no-documents] [--quiet] [--show]
//   hostile_states [--show] --replay FILE...
//
//   --count      mutated states after the hand-made ones (2000)
//   --seed       seed of the mutations (1); the same seed gives the same states
//   --blocks     blocks of 512 samples processed after each state (4)
//   --limit      longest acceptable setState in seconds (5); one state busy six times as long
//                (at least 30 s) ends the run
//   --save       folder for failing states (hostile-states beside the program)
//   --model      the amplifier's capture in the real state (tests/data/nam/wavenet.nam, small
//                so that states stay small); A2.nam there also exercises loudness matching and
//                input calibration
//   --no-documents  leaves out the hand-made documents aimed at the processor's own reader
//   --show       prints, for every state, the output peak, the legitimate bound and the
//                document the plug-in holds afterwards
//   --replay     runs saved states one after another on one instance
//
// Exit status: 0 when every state passed, 1 when some failed, 2 when the run could not start,
// 3 on a hang; a crash ends it by its signal after saving the state.
//
// The states start from a real one (an amplifier with a model, a cabinet, delay and reverb in
// the two branches and an equaliser behind them) and are changed by bit flips, cuts, inserted
// bytes, lying lengths and mangled XML attributes, numbers and structure; hand-made ones go
// first. CTest runs a small form; run many thousands by hand with other seeds.

#include "GainBound.h"
#include "HostedPlugin.h"
#include "StateMutations.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <unistd.h>

#if KGM_SANITIZER_BUILD
    #include <sanitizer/common_interface_defs.h>
#endif

namespace
{
constexpr float sineAmplitude = 0.25f;
constexpr int blockSize = 512;

//==============================================================================
// What a crash or a hang leaves behind: the state being restored, written from a signal
// handler or the watchdog with plain system calls.
struct StateInFlight
{
    const void* bytes = nullptr;
    std::size_t size = 0;
    char path[4096] = {};
    char description[512] = {};
};

StateInFlight inFlight;
std::atomic<bool> armed { false };

void writeText (const char* text) noexcept
{
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, std::strlen (text));
}

void saveStateInFlight() noexcept
{
    const int file = ::open (inFlight.path, O_WRONLY | O_CREAT | O_TRUNC, 0644);

    if (file >= 0)
    {
        [[maybe_unused]] const auto written = ::write (file, inFlight.bytes, inFlight.size);
        ::close (file);
    }
}

void onFatalSignal (int signalNumber)
{
    if (armed.load())
    {
        saveStateInFlight();
        writeText ("\nhostile_states: the plug-in crashed (");
        writeText (signalNumber == SIGSEGV ? "SIGSEGV" : signalNumber == SIGBUS ? "SIGBUS"
                                                     : signalNumber == SIGFPE   ? "SIGFPE"
                                                     : signalNumber == SIGILL   ? "SIGILL"
                                                                                : "SIGABRT");
        writeText (") on the state ");
        writeText (inFlight.description);
        writeText ("\n  saved as ");
        writeText (inFlight.path);
        writeText ("\n");
    }

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void installCrashHandlers()
{
    // Deep recursion ends on the guard page: the handler needs a stack of its own.
    static std::vector<char> alternateStack (1 << 16);
    stack_t stack {};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack (&stack, nullptr);

#if KGM_SANITIZER_BUILD
    // A sanitizer ends the program by itself when it finds a fault.
    __sanitizer_set_death_callback ([]
                                    {
                                        if (armed.load())
                                        {
                                            saveStateInFlight();
                                            writeText ("\nhostile_states: the sanitizer stopped the state ");
                                            writeText (inFlight.description);
                                            writeText ("\n  saved as ");
                                            writeText (inFlight.path);
                                            writeText ("\n");
                                        } });
#endif

    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    for (const auto signalNumber : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        ::sigaction (signalNumber, &action, nullptr);
}

/** Ends the program, saving the state in flight, when one state keeps it busy too long. */
class Watchdog
{
public:
    explicit Watchdog (double limitSeconds)
        : limit (std::chrono::milliseconds ((long) (limitSeconds * 1000.0)))
        , thread ([this]
                  { watch(); })
    {
    }

    ~Watchdog()
    {
        stopping = true;
        thread.join();
    }

    void start() { startedAt = std::chrono::steady_clock::now().time_since_epoch().count(); }
    void stop() { startedAt = 0; }

private:
    void watch()
    {
        while (! stopping)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            const auto started = startedAt.load();
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();

            if (started != 0 && armed.load() && std::chrono::steady_clock::duration (now - started) > limit)
            {
                saveStateInFlight();
                writeText ("\nhostile_states: the plug-in hung on the state ");
                writeText (inFlight.description);
                writeText ("\n  saved as ");
                writeText (inFlight.path);
                writeText ("\n");
                std::_Exit (3);
            }
        }
    }

    std::chrono::steady_clock::duration limit;
    std::atomic<std::chrono::steady_clock::rep> startedAt { 0 };
    std::atomic<bool> stopping { false };
    std::thread thread;
};

//==============================================================================
struct Options
{
    int count = 2000;
    juce::int64 seed = 1;
    int blocks = 4;
    double limitSeconds = 5.0;
    juce::File saveFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("hostile-states");
    bool documents = true;
    juce::File model = kgmtest::TestEnvironment::dataFolder().getChildFile ("nam/wavenet.nam");
    bool quiet = false;
    bool show = false;
    juce::Array<juce::File> replay;
};

std::optional<Options> parse (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (argument == "--count" && hasValue)
            options.count = juce::jmax (0, juce::String (argv[++i]).getIntValue());
        else if (argument == "--seed" && hasValue)
            options.seed = juce::String (argv[++i]).getLargeIntValue();
        else if (argument == "--blocks" && hasValue)
            options.blocks = juce::jlimit (1, 1000, juce::String (argv[++i]).getIntValue());
        else if (argument == "--limit" && hasValue)
            options.limitSeconds = juce::jmax (0.1, juce::String (argv[++i]).getDoubleValue());
        else if (argument == "--save" && hasValue)
            options.saveFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (argument == "--model" && hasValue)
            options.model = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (argument == "--no-documents")
            options.documents = false;
        else if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--show")
            options.show = true;
        else if (argument == "--replay")
        {
            while (i + 1 < argc)
                options.replay.add (juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]));
        }
        else
            return std::nullopt;
    }

    return options;
}

//==============================================================================
class StressRun
{
public:
    explicit StressRun (Options optionsToUse)
        : options (std::move (optionsToUse))
        , watchdog (juce::jmax (30.0, 6.0 * options.limitSeconds))
    {
    }

    int run()
    {
        if (! plugin.isValid() || ! prepareFiles() || (instance = createInstance()) == nullptr)
            return 2;

        options.saveFolder.createDirectory();

        if (! options.replay.isEmpty())
        {
            for (const auto& file : options.replay)
            {
                juce::MemoryBlock bytes;
                if (! file.loadFileAsData (bytes))
                {
                    std::cerr << "cannot read " << file.getFullPathName() << "\n";
                    return 2;
                }
                const auto outcome = apply (*instance, { bytes, file.getFileName() }, file.getFileNameWithoutExtension() + "-again", boundOfInstance, Pace::patient);
                ++checked;

                for (const auto& [kind, details] : outcome.problems)
                {
                    ++failureKinds[kind];
                    std::cout << file.getFileName() << ": " << kind << " " << details << std::endl;
                }

                failures += outcome.problems.empty() ? 0 : 1;
            }
            return report();
        }

        const auto realState = makeRealState();
        if (realState.isEmpty())
        {
            std::cerr << "the plug-in gave no state to start from\n";
            return 2;
        }

        std::cout << "hostile_states: seed " << options.seed << ", " << options.count << " mutated states, real state of "
                  << (int) realState.getSize() << " bytes" << std::endl;

        // The real state and its loudest legitimate variant must pass, or the checks are wrong.
        check ({ realState, "the real state" }, "real");
        check ({ loudestLegitimateState(), "every control at its loudest" }, "loudest");

        int index = 0;
        for (const auto& state : kgmtest::StateMutator::handMadeStates (realState))
            check (state, "handmade-" + juce::String (index++));

        if (options.documents)
            for (const auto& state : kgmtest::StateMutator::handMadeDocuments())
                check (state, "document-" + juce::String (index++));

        kgmtest::StateMutator mutator (realState, options.seed);
        for (int i = 0; i < options.count; ++i)
        {
            check (mutator.next(), "seed" + juce::String (options.seed) + "-state" + juce::String (i));

            if (! options.quiet && (i + 1) % 500 == 0)
                std::cout << "  " << (i + 1) << " states, " << failures << " failures" << std::endl;
        }

        return report();
    }

private:
    bool prepareFiles()
    {
        const auto folder = kgmtest::TestEnvironment::home().getChildFile ("Captures");
        folder.createDirectory();
        model = folder.getChildFile (options.model.getFileName());
        impulseResponse = kgmtest::writeImpulseResponse (folder.getChildFile ("cab.wav"));
        return options.model.copyFileTo (model)
               && impulseResponse.existsAsFile();
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto created = plugin.createInstance (error, 48000.0, blockSize);

        if (created == nullptr)
        {
            std::cerr << "cannot create the plug-in: " << error << "\n";
            return nullptr;
        }

        created->enableAllBuses();
        prepare (*created);
        buffer.setSize (juce::jmax (created->getTotalNumInputChannels(), created->getTotalNumOutputChannels()), blockSize);
        return created;
    }

    static void prepare (juce::AudioPluginInstance& target)
    {
        target.releaseResources();
        target.prepareToPlay (48000.0, blockSize);
    }

    /** The state the plug-in writes for a chain of every kind of block, with the model loaded
        and a few parameters moved. */
    juce::MemoryBlock makeRealState()
    {
        auto document = kgmtest::makeChainDocument (model, impulseResponse);
        kgmtest::restoreComponentState (*instance, kgmtest::pluginPartFor (*document));

        auto& parameters = instance->getParameters();
        parameters[0]->setValueNotifyingHost (0.55f); // input
        parameters[7]->setValueNotifyingHost (0.3f);  // panA
        parameters[8]->setValueNotifyingHost (0.8f);  // levelB

        for (int round = 0; round < 50; ++round)
        {
            kgmtest::pumpMessages (10);
            [[maybe_unused]] const auto run = kgmtest::processSine (*instance, buffer, 1, sineAmplitude);
        }

        return kgmtest::componentStateOf (*instance);
    }

    /** The chain of the real state with every gain, boost, feedback and mix at the top of
        its control's range. */
    juce::MemoryBlock loudestLegitimateState()
    {
        auto document = kgmtest::makeChainDocument (model, impulseResponse);

        for (const auto& [id, value] : { std::pair { "input", 24.0 }, { "output", 12.0 }, { "levelA", 12.0 }, { "levelB", 12.0 }, { "panA", 1.0 }, { "panB", -1.0 }, { "pan", 1.0 }, { "limiter", 0.0 } })
        {
            auto* parameter = document->createNewChildElement ("PARAM");
            parameter->setAttribute ("id", id);
            parameter->setAttribute ("value", value);
        }

        for (auto* block : document->getChildByName ("Chain")->getChildIterator())
        {
            block->setAttribute ("input", 24.0);
            block->setAttribute ("level", 12.0);
            block->setAttribute ("eqOn", 1);
            block->setAttribute ("eqLevel", 24.0);
            block->setAttribute ("fx_feedback", 1.1);
            block->setAttribute ("fx_drive", 24.0);
            block->setAttribute ("fx_mix", 1.0);
            block->setAttribute ("fx_decay", 20.0);
            block->deleteAllChildElements();

            // Every band lifts the sine's own frequency as far as it goes.
            for (int band = 0; band < 8; ++band)
            {
                auto* element = block->createNewChildElement ("Band");
                element->setAttribute ("on", 1);
                element->setAttribute ("type", band < 6 ? 0 : 1 + band % 2);
                element->setAttribute ("freq", 440.8);
                element->setAttribute ("gain", 24.0);
                element->setAttribute ("q", band < 6 ? 10.0 : 0.707);
                element->setAttribute ("slope", 1);
            }
        }

        return kgmtest::pluginPartFor (*document);
    }

    struct Outcome
    {
        std::vector<std::pair<const char*, juce::String>> problems; // kind, details
        juce::MemoryBlock held;                                     // the state the plug-in wrote afterwards
    };

    enum class Pace
    {
        quick,  ///< the blocks straight after each other
        patient ///< at least 16 blocks, with time between them for models to load
    };

    /** Restores `state` on `target`, processes the sine and checks what came out. A crash or
        a hang on the way saves `state` under `label`. `boundBefore` is the legitimate bound of
        the chain `target` held before (0 for a new instance); it becomes the new chain's. */

    Outcome apply (juce::AudioPluginInstance& target, const kgmtest::HostileState& state, const juce::String& label, double& boundBefore, Pace pace = Pace::quick)
    {
        inFlight.bytes = state.bytes.getData();
        inFlight.size = state.bytes.getSize();
        fileFor (label).getFullPathName().copyToUTF8 (inFlight.path, sizeof (inFlight.path));
        (label + ": " + state.description).copyToUTF8 (inFlight.description, sizeof (inFlight.description));
        armed = true;
        watchdog.start();

        // The bytes go to the component's setState as a host hands them over, so the time is the
        // plug-in's own (JUCE's hosting wraps a state in base-64 XML first, which takes seconds
        // for a state of many megabytes).
        const auto start = std::chrono::steady_clock::now();
        if (kgmtest::setComponentStateDirectly (target, state.bytes) == kgmtest::StateAnswer::unreachable)
            kgmtest::restoreComponentState (target, state.bytes);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // The engine starts afresh for every state, as after a host restores a project and
        // activates the plug-in: no tail or glide of the chain before it colours the output,
        // so every state's result stands on its own and its file reproduces it.
        prepare (target);
        kgmtest::pumpMessages (1);
        kgmtest::AudioRun audio;
        const auto numBlocks = pace == Pace::patient ? juce::jmax (16, options.blocks) : options.blocks;

        for (int block = 0; block < numBlocks; ++block)
        {
            if (pace == Pace::patient)
                kgmtest::pumpMessages (5);

            const auto run = kgmtest::processSine (target, buffer, 1, sineAmplitude, samplePosition);
            samplePosition += blockSize;
            audio.finite = audio.finite && run.finite;
            audio.outputPeak = juce::jmax (audio.outputPeak, run.outputPeak);
        }

        Outcome outcome;
        outcome.held = kgmtest::componentStateOf (target);
        const auto bound = gainBound (outcome.held);
        watchdog.stop();
        armed = false;

        if (options.show)
            std::cout << label << ": setState " << seconds << " s, output peak " << audio.outputPeak << ", legitimate at most "
                      << sineAmplitude * bound << "\nthe plug-in holds:\n"
                      << lines (outcome.held).joinIntoString ("\n") << std::endl;

        if (seconds > options.limitSeconds)
            outcome.problems.emplace_back ("slow setState", juce::String (seconds, 2) + " s");

        if (! audio.finite)
            outcome.problems.emplace_back ("output not finite", juce::String());

        // The chain before may still sound while the engine crossfades to the new one.
        const auto legitimatePeak = sineAmplitude * juce::jmax (bound, boundBefore);
        boundBefore = bound;

        if (audio.outputPeak > legitimatePeak)
            outcome.problems.emplace_back ("output too loud", "peak " + juce::String (audio.outputPeak) + ", legitimate at most " + juce::String (legitimatePeak));

        for (auto* parameter : target.getParameters())
        {
            const auto value = parameter->getValue();
            if (! (value >= 0.0f && value <= 1.0f))
                outcome.problems.emplace_back ("parameter outside 0..1", parameter->getName (40) + " reads " + juce::String (value));
            else if (parameter->isDiscrete() && parameter->getNumSteps() == 2 && value != 0.0f && value != 1.0f)
                outcome.problems.emplace_back ("switch neither on nor off", parameter->getName (40) + " reads " + juce::String (value));
        }

        return outcome;
    }

    void check (const kgmtest::HostileState& state, const juce::String& label)
    {
        const auto outcome = apply (*instance, state, label, boundOfInstance);
        ++checked;

        if (outcome.problems.empty())
        {
            // The last state that changed what the plug-in holds: the chain a refused state
            // leaves sounding is its chain.
            if (outcome.held != heldBefore)
                previous = { state.bytes, label };

            heldBefore = outcome.held;
            return;
        }

        ++failures;
        juce::StringArray lines;
        for (const auto& [kind, details] : outcome.problems)
        {
            ++failureKinds[kind];
            lines.add (details.isEmpty() ? juce::String (kind) : juce::String (kind) + " (" + details + ")");
        }

        std::cout << "FAILED " << label << " (" << state.description.substring (0, 200) << "): " << lines.joinIntoString ("; ") << "\n  "
                  << saveReproducer (state, label) << std::endl;

        // The state that went wrong may have left the engine so; the next starts afresh.
        instance = createInstance();
        boundOfInstance = 0.0;
        previous = {};
        heldBefore = {};
    }

    /** Saves what makes the failure of `state` happen again, and says how to run it. */
    juce::String saveReproducer (const kgmtest::HostileState& state, const juce::String& label)
    {
        if (savedFiles >= 100)
            return "not saved: enough reproducers already";

        ++savedFiles;
        const auto file = fileFor (label);
        file.replaceWithData (state.bytes.getData(), state.bytes.getSize());

        // Alone on a fresh instance, given time for its models to load?
        double freshBound = 0.0;
        if (auto fresh = createInstance(); fresh != nullptr && ! apply (*fresh, state, label, freshBound, Pace::patient).problems.empty())
            return "saved as " + file.getFullPathName();

        // Or only after the state before it, which the plug-in kept when it refused this one?
        freshBound = 0.0;
        if (auto fresh = createInstance(); fresh != nullptr && previous.bytes.getSize() > 0)
        {
            const auto before = fileFor (label + "-before");
            before.replaceWithData (previous.bytes.getData(), previous.bytes.getSize());
            if (! apply (*fresh, { previous.bytes, "the state before" }, label + "-before", freshBound, Pace::patient).problems.empty())
                return "the state before it fails too once its models have loaded; saved as " + before.getFullPathName();

            if (! apply (*fresh, state, label, freshBound, Pace::patient).problems.empty())
                return "happens only after the state before it; replay both: --replay " + before.getFullPathName() + " " + file.getFullPathName();
        }

        return "did not happen again on a fresh instance; saved as " + file.getFullPathName();
    }

    juce::File fileFor (const juce::String& label) const { return options.saveFolder.getChildFile (label + ".bin"); }

    /** The legitimate bound of the chain the plug-in now holds, read from the state it writes. */
    static double gainBound (const juce::MemoryBlock& held)
    {
        const auto parts = kgmtest::splitComponentState (held);

        if (parts.has_value())
            if (auto document = juce::AudioProcessor::getXmlFromBinary (parts->pluginPart.getData(), (int) parts->pluginPart.getSize()))
                return kgmtest::legitimateGainBound (*document, kgmtest::impulseResponseGainBound());

        return 1.0;
    }

    /** The document in a state the plug-in wrote, one element a line, embedded files left out. */
    static juce::StringArray lines (const juce::MemoryBlock& held)
    {
        const auto parts = kgmtest::splitComponentState (held);
        auto document = parts.has_value() ? juce::AudioProcessor::getXmlFromBinary (parts->pluginPart.getData(), (int) parts->pluginPart.getSize())
                                          : nullptr;
        juce::StringArray lines;

        const std::function<void (juce::XmlElement&, int)> add = [&] (juce::XmlElement& element, int depth)
        {
            element.removeAttribute ("fileData");
            juce::String line = juce::String::repeatedString ("  ", depth) + "<" + element.getTagName();
            for (int i = 0; i < element.getNumAttributes(); ++i)
                line << " " << element.getAttributeName (i) << "=\"" << element.getAttributeValue (i) << "\"";
            lines.add (line + ">");
            for (auto* child : element.getChildIterator())
                add (*child, depth + 1);
        };

        if (document != nullptr)
            add (*document, 1);

        return lines;
    }

    int report() const
    {
        std::cout << "hostile_states: " << checked << " states, " << failures << " failed" << std::endl;
        for (const auto& [kind, count] : failureKinds)
            std::cout << "  " << count << " x " << kind << std::endl;
        return failures == 0 ? 0 : 1;
    }

    Options options;
    Watchdog watchdog;
    kgmtest::HostedPlugin plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::File model, impulseResponse;
    juce::int64 samplePosition = 0;
    kgmtest::HostileState previous; // the last passing state that changed the holdings, with its label
    double boundOfInstance = 0.0;   // the legitimate bound of the chain `instance` holds
    juce::MemoryBlock heldBefore;   // the state `instance` wrote after the last check
    int checked = 0, failures = 0, savedFiles = 0;
    std::map<std::string, int> failureKinds;
};
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);

    if (! options.has_value())
    {
        std::cerr << "usage: hostile_states [--count N] [--seed S] [--blocks N] [--limit SECONDS] [--save FOLDER]\n"
                     "                      [--model FILE] [--no-documents] [--quiet] [--show]\n"
                     "       hostile_states [--show] --replay FILE...\n";
        return 2;
    }

    installCrashHandlers();
    kgmtest::TestEnvironment::setUp();
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = StressRun (*options).run();
    }

    kgmtest::TestEnvironment::tearDown();
    return result;
}
