// nam_render: runs a model over a raw float32 mono file.
//
//   nam_render [--block N] [--size V] [--rate HZ] [--no-prewarm] MODEL IN.f32 OUT.f32
//
// Resets the model for the rate (default: the model's own, else 48000) and the block size
// (default 64) after setting the size, and writes exactly as many samples as it read.
// Exit status: 0 on success, 1 when the model does not load, 2 for any other failure.

#include "nam/NAM.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
int usage()
{
    std::cerr << "usage: nam_render [--block N] [--size V] [--rate HZ] [--no-prewarm] MODEL IN.f32 OUT.f32\n";
    return 2;
}

bool parseNumber (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0';
}
} // namespace

int main (int argc, char** argv)
{
    int block = 64;
    double size = -1.0;
    double rate = -1.0;
    bool prewarm = true;
    std::vector<std::string> files;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        double value = 0.0;
        if (arg == "--no-prewarm")
            prewarm = false;
        else if (arg == "--block" || arg == "--size" || arg == "--rate")
        {
            if (i + 1 >= argc || ! parseNumber (argv[++i], value))
                return usage();
            if (arg == "--block")
            {
                if (value < 1 || value > 1 << 20)
                    return usage();
                block = static_cast<int> (value);
            }
            else if (arg == "--size")
                size = value;
            else if (value <= 0)
                return usage();
            else
                rate = value;
        }
        else
            files.push_back (arg);
    }
    if (files.size() != 3)
        return usage();

    std::unique_ptr<nam::DSP> model;
    try
    {
        model = nam::loadModel (std::filesystem::u8path (files[0]));
    }
    catch (const nam::LoadError& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    std::ifstream in (std::filesystem::u8path (files[1]), std::ios::binary);
    if (! in)
    {
        std::cerr << "cannot read " << files[1] << "\n";
        return 2;
    }
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<float> input (bytes.size() / sizeof (float));
    std::copy (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (input.size() * sizeof (float)), reinterpret_cast<char*> (input.data()));

    if (size >= 0.0)
        if (auto* slimmable = dynamic_cast<nam::SlimmableModel*> (model.get()))
            slimmable->setSize (size);

    if (rate <= 0.0)
        rate = model->expectedSampleRate() > 0.0 ? model->expectedSampleRate() : 48000.0;
    model->setPrewarmOnReset (prewarm);
    model->reset (rate, block);

    std::vector<float> output (input.size());
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (block))
    {
        const auto frames = std::min (static_cast<std::size_t> (block), input.size() - start);
        model->process (input.data() + start, output.data() + start, static_cast<int> (frames));
    }

    std::ofstream out (std::filesystem::u8path (files[2]), std::ios::binary);
    out.write (reinterpret_cast<const char*> (output.data()), static_cast<std::streamsize> (output.size() * sizeof (float)));
    if (! out)
    {
        std::cerr << "cannot write " << files[2] << "\n";
        return 2;
    }
    return 0;
}
