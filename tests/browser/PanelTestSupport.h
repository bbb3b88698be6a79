#pragma once

#include "Tone3000PanelAccess.h"
#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"
#include "tone3000/BrowserStub.h"
#include "tone3000/ClientFixture.h"
#include "tone3000/FakeCatalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace paneltest
{
using Access = Tone3000PanelTestAccess;

/** A mouse event at `position` in `component`'s own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position.toFloat(),
             {},
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             position.toFloat(),
             now,
             1,
             false };
}

/** Clicks a button the way the framework does, and lets the click arrive. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    kgmtest::pumpMessages (20);
}

/** A UTF-8 literal as a string. */
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** The JSON array of `count` tones numbered from `firstId`, titled `prefix` and their number. */
inline juce::String toneArray (int firstId, int count, const juce::String& prefix, const juce::String& gear = "amp", const juce::String& format = "nam")
{
    juce::StringArray items;

    for (int i = 0; i < count; ++i)
        items.add (t3ktest::FakeCatalogue::toneJson (firstId + i, prefix + " " + juce::String (firstId + i), gear, format));

    return "[" + items.joinIntoString (", ") + "]";
}

/** A list answer of the service. */
inline juce::String listJson (const juce::String& dataArray, int page = 1, int totalPages = 1)
{
    return R"({"data": )" + dataArray + R"(, "page": )" + juce::String (page) + R"(, "total_pages": )" + juce::String (totalPages) + "}";
}

/** Holds answers of the fake service back until the test lets them go. Thread-safe. */
class Gate
{
public:
    void open()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            isOpen = true;
        }
        changed.notify_all();
    }

    /** Waits until open (at most `timeoutMs`), then counts one answer as served. */
    void pass (int timeoutMs = 8000)
    {
        ++arrivals;
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this]
                          { return isOpen; });
        ++passed;
    }

    /** Requests that reached the gate, and those it let through. */
    [[nodiscard]] int arrived() const { return arrivals.load(); }
    [[nodiscard]] int served() const { return passed.load(); }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
    std::atomic<int> arrivals { 0 }, passed { 0 };
};

/** A handler that answers `reply` once `gate` is open. */
inline t3ktest::FakeService::Handler heldBack (std::shared_ptr<Gate> gate, t3ktest::Reply reply)
{
    return [gate, reply] (const t3ktest::ReceivedRequest&)
    {
        gate->pass();
        return reply;
    };
}

/** The fake service, its sign-in and catalogue sides, the stub browser, a processor and the
    panel under test. */
class PanelTest : public t3ktest::ClientFixture
{
protected:
    void SetUp() override { i18n::setLanguage ("de"); }

    void TearDown() override
    {
        panel.reset();
        t3ktest::ClientFixture::TearDown();
    }

    /** Builds the panel at the size the editor gives it (`width` less where a narrow screen
        narrows the column). */
    Tone3000Panel& openPanel (int width = 576)
    {
        panel = std::make_unique<Tone3000Panel> (processor);
        panel->setBounds (0, 0, width, 662);
        return *panel;
    }

    /** Builds the panel and waits until its first list is shown. */
    Tone3000Panel& openPanelAndWait (int width = 576)
    {
        openPanel (width);
        EXPECT_TRUE (listShown());
        return *panel;
    }

    /** Waits until a list was asked for and the newest request was answered (the loading text
        is gone). */
    bool listShown (int timeoutMs = 10000)
    {
        return kgmtest::pumpUntil ([this]
                                   { return Access::requestCounter (*panel) > 0 && Access::status (*panel).getText() != i18n::tr ("Lade die Liste …"); },
                                   timeoutMs);
    }

    /** Waits until the status line reads `text`. */
    bool statusReads (const juce::String& text, int timeoutMs = 10000)
    {
        const bool reached = kgmtest::pumpUntil ([&]
                                                 { return statusText() == text; },
                                                 timeoutMs);
        EXPECT_EQ (statusText(), text);
        return reached;
    }

    juce::String statusText() { return Access::status (*panel).getText(); }

    bool statusIsError() { return Access::status (*panel).findColour (juce::Label::textColourId) == juce::Colour (0xffff7a2a); }

    juce::StringArray shownTitles()
    {
        juce::StringArray titles;

        for (const auto& tone : Access::grid (*panel).tones)
            titles.add (tone.title);

        return titles;
    }

    size_t requestsTo (const juce::String& path) const { return service.requestsTo (path).size(); }

    /** Signs in through the stub browser, as a click on the account button would. */
    void signInThroughBrowser()
    {
        click (Access::account (*panel));
        ASSERT_TRUE (client->flowPending());
        ASSERT_TRUE (browser.visitLast());
        ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                         { return ! client->flowPending(); },
                                         10000));
    }

    t3ktest::FakeCatalogue catalogue { service, account };
    t3ktest::BrowserStub browser;
    KragmoorProcessor processor;
    std::unique_ptr<Tone3000Panel> panel;
};
} // namespace paneltest
