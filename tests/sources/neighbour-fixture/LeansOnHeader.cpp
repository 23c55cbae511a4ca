// Names std::vector without an include: compiles on the check's precompiled header, not alone.
std::vector<int> leaningValues()
{
    return {1, 2};
}
