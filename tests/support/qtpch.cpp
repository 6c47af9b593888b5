// Carries the precompiled header every Qt test reuses; it is never run.
int main()
{
    return 0;
}
