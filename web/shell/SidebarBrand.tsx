// The sidebar's brand: the company's logo, icon and name once an administrator has set them,
// else the program's own mark and name. Redrawn on every branding or theme change.
import { useEffect, useState } from 'react';
import { BRAND_EVENT, branding_record, brand_name } from '../team-server/branding';
import { safe_picture } from '../team-server/serverTransport';

function useBrandingVersion(): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    window.addEventListener(BRAND_EVENT, bump);
    return () => window.removeEventListener(BRAND_EVENT, bump);
  }, []);
  return version;
}

export function SidebarBrand({ collapsed }: { collapsed: boolean }) {
  useBrandingVersion();
  const record = branding_record();
  const logo = safe_picture(record.logo_dark);
  const icon = safe_picture(record.icon);
  const name = brand_name().trim() || 'Velora';
  if (logo && !collapsed) {
    return <img className="sb-brand-logo" src={logo} alt={name} />;
  }
  return (
    <>
      {icon ? (
        <img className="sb-brand-mark" src={icon} alt="" />
      ) : (
        <span className="sb-brand-mark" aria-hidden>
          V
        </span>
      )}
      {collapsed ? null : <span className="sb-brand-text">{name}</span>}
    </>
  );
}
