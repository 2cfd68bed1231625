#pragma once

#include "app/PlugstallApplication.h"

#include <vector>

/** Records quit requests instead of stopping the test's message loop, for as long as it lives. */
class QuitRecorder final
{
public:
    QuitRecorder()
    {
        setQuitHandlerForTests ([this] (std::optional<int> code) { requests.push_back (code); });
    }

    ~QuitRecorder()
    {
        setQuitHandlerForTests (nullptr);
    }

    bool quitRequested() const { return ! requests.empty(); }

    /** The exit code the process would end with: the last one set, or 0. */
    int exitCode() const
    {
        int code = 0;

        for (auto& r : requests)
            if (r.has_value())
                code = *r;

        return code;
    }

    std::vector<std::optional<int>> requests;

private:
    JUCE_DECLARE_NON_COPYABLE (QuitRecorder)
};
