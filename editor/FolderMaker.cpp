#include "editor/FolderMaker.h"

FolderMaker::~FolderMaker()
{
    JUCE_ASSERT_MESSAGE_THREAD
    worker.reset();
}

void FolderMaker::make (const juce::File& folder, std::function<void()> then)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Linux shows thread names of at most 15 characters.
    if (worker == nullptr)
        worker = std::make_unique<kgm::LoaderThread> ("Kragmoor Folder");

    const auto request = ++newestRequest;
    ++unanswered;

    worker->add ([weak = juce::WeakReference<FolderMaker> (this), folder, request, then = std::move (then)]
                 {
                     // A folder that cannot be made is answered too: the caller goes on
                     // without it, as it would with a folder removed later.
                     (void) folder.createDirectory();

                     juce::MessageManager::callAsync ([weak, request, then]
                                                      {
                                                          if (auto* maker = weak.get())
                                                              maker->made (request, then); }); });
}

void FolderMaker::made (juce::uint64 request, const std::function<void()>& then)
{
    --unanswered;

    if (request == newestRequest && then)
        then();
}
