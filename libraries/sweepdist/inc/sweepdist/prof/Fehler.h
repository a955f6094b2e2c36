#pragma once
// The error classes of the profile library. They are empty, thrown by value
// and derive from nothing outside this list; nothing in the library catches
// them. A handler for a base class also catches the classes below it.
namespace prof
{
class WerkzeugFehler
{
};
class HohlWerkzeugTeilFehler : public WerkzeugFehler
{
};
class NichtAlsHohlWerkzeugTeilMoeglichFehler : public HohlWerkzeugTeilFehler
{
};
class HohlWerkzeugFehler : public WerkzeugFehler
{
};
class TippunktFehler
{
};
class SimplexFehler
{
};
class KantenFehler : public SimplexFehler
{
};
class DreiecksFehler : public SimplexFehler
{
};
class MotionFehler
{
};
class TranslationsFehler : public MotionFehler
{
};
class BewegungsFehler : public MotionFehler
{
};
class DecreaseIntervalMayHelpFehler : public MotionFehler
{
};
class MathFehler
{
};
} // namespace prof
