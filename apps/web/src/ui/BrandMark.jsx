// The brand mark: a green rounded square with three statement lines and a tick.
export default function BrandMark({ size = 28, lineOpacity = 0.9 }) {
  return (
    <svg className="brand-mark" width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false">
      <rect x="1" y="1" width="30" height="30" rx="7" fill="#0f4c3a" />
      <path
        d="M8 10.5h9M8 15.5h5.5M8 20.5h3"
        stroke="#f5f2ea"
        strokeOpacity={lineOpacity}
        strokeWidth="2.2"
        strokeLinecap="round"
        fill="none"
      />
      <path
        d="M14.6 19.4l3.5 3.6 6.4-10"
        stroke="#e3ad42"
        strokeWidth="3"
        strokeLinecap="round"
        strokeLinejoin="round"
        fill="none"
      />
    </svg>
  );
}
