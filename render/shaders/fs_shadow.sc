$input v_texcoord0, v_color0

#include <bgfx_shader.sh>

uniform vec4 u_shadow;     // xy blur step, z composite
uniform vec4 u_shadowDark; // x darkness of volume shadows (red), y of flat shadows (green)

SAMPLER2D(s_shadow, 0);

void main()
{
	vec2 uv = v_texcoord0;
	if (u_shadow.z > 0.5)
	{
		vec4 m = smoothstep(vec4_splat(0.0), vec4_splat(0.5), texture2D(s_shadow, uv));
		float v = clamp(m.r * u_shadowDark.x + (1.0 - m.r) * m.g * u_shadowDark.y, 0.0, 1.0);
		gl_FragColor = vec4(1.0 - v, 1.0 - v, 1.0 - v, 1.0);
	}
	else
	{
		// Nine-tap Gaussian folded into five bilinear taps along the step.
		vec2 s = u_shadow.xy;
		gl_FragColor = 0.22702700 * texture2D(s_shadow, uv)
			+ 0.31621620 * (texture2D(s_shadow, uv + 1.3846154 * s) + texture2D(s_shadow, uv - 1.3846154 * s))
			+ 0.07027030 * (texture2D(s_shadow, uv + 3.2307692 * s) + texture2D(s_shadow, uv - 3.2307692 * s));
	}
}
