// Names std::string as its neighbour declared it: compiles after Lends.cpp in one batch, not alone.
string borrowedName()
{
    return "borrows";
}
