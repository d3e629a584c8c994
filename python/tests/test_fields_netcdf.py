# Result.fields is fields.nc as an xarray dataset, and it survives a trip
# through to_netcdf.
import numpy
import xarray
import xarray.testing

import percola


def test_fields_round_trip_through_to_netcdf(tmp_path):
    result = percola.run(percola.Case(condSat=5e-6))
    ds = result.fields
    assert isinstance(ds, xarray.Dataset)
    assert len(ds.data_vars) > 0 and len(ds.attrs) > 0
    path = tmp_path / "again.nc"
    ds.to_netcdf(path, engine="netcdf4")
    with xarray.open_dataset(path, engine="netcdf4") as back:
        xarray.testing.assert_identical(back.load(), ds)
    # The same dataset as the fields.nc written by Result.write.
    result.write(tmp_path / "out", plots=False)
    with xarray.open_dataset(tmp_path / "out" / "fields.nc", engine="netcdf4") as written:
        xarray.testing.assert_identical(written.load(), ds)
    assert numpy.isfinite(ds[list(ds.data_vars)[0]].values).any()
