import devio


def test_devio_has_its_docstring():
    assert devio.__doc__ == "Python bindings for tessik-devio"


def test_devio_load_fails_with_cause_when_foundation_is_missing(child):
    result = child(
        """
        import sys
        sys.modules["ostrel.foundation"] = None  # makes the import raise ModuleNotFoundError
        try:
            import devio
        except ImportError as e:
            print("RESULT", type(e).__name__, e, type(e.__cause__).__name__, e.__cause__ is e.__context__, sep="|")
        """
    )
    assert result.returncode == 0, result.stderr
    assert "RESULT|ImportError|initialization failed|ModuleNotFoundError|True" in result.stdout.splitlines()


def test_foundation_is_imported_with_devio(child):
    result = child("import sys, devio; print('RESULT', 'ostrel.foundation' in sys.modules)")
    assert "RESULT True" in result.stdout.splitlines(), result.stderr
